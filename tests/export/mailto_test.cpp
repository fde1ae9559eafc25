// Which intake addresses the mail hand-off passes on, and how.
#include "export/mailto.h"

#include <gtest/gtest.h>

namespace {

TEST(MailTo, OnlyAddressCharactersPass) {
    struct Case {
        const char* address;
        bool allowed;
    } cases[] = {
        {"daten@zem-institut.de", true},
        {"first.last+tag_1%x@sub-domain.example", true},
        {"a b@c", false},
        {"x&y@z", false},
        {"a;rm@x", false},
        {"a|b@x", false},
        {"$(id)@x", false},
        {"\"q\"@x", false},
        {"a\tb@x", false},
        {"m\x84rz@x.de", false},  // ä (OEM): no ASCII letter
        {"-x@y", true},           // an argument of its own, so never an option
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vok::mailAddressAllowed(c.address), c.allowed) << c.address;
    }
}

TEST(MailTo, TheAddressIsOneArgument) {
    EXPECT_EQ(vok::mailCommand("daten@zem.de"),
              (std::vector<std::string>{"xdg-open", "mailto:daten@zem.de"}));
}

}  // namespace
