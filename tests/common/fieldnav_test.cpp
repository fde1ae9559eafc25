#include "common/fieldnav.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/gui/keys.h"

namespace {

using vok::FieldEnd;

// Three fields; both ends alike but for Enter, Down and Tab in the last field.
TEST(FieldNavigation, KeysInThreeFields) {
    struct Case {
        int key, n;
        int field;  // the current field afterwards
        bool focus;
    } cases[] = {
        {plat::KEY_ENTER, 1, 2, true}, {plat::KEY_DOWN, 2, 3, true},  {plat::KEY_TAB, 2, 3, true},
        {plat::KEY_UP, 3, 2, true},    {plat::KEY_UP, 1, 0, false},   {plat::KEY_PGDN, 2, 0, false},
        {plat::KEY_ESC, 2, 0, false},  {plat::KEY_GOTO, 3, 3, true},  {plat::KEY_GOTO, 4, 4, false},
        {plat::KEY_GOTO, 0, 0, false}, {plat::KEY_PGUP, 2, 2, false}, {'A', 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " in " + std::to_string(c.n));
        for (FieldEnd end : {FieldEnd::Stop, FieldEnd::Wrap}) {
            const vok::FieldMove m = vok::fieldKey(c.key, c.n, 3, end);
            EXPECT_EQ(m.field, c.field);
            EXPECT_EQ(m.focus, c.focus);
        }
    }
    // The last field: Stop keeps it, Wrap goes to the first.
    for (int key : {plat::KEY_ENTER, plat::KEY_DOWN, plat::KEY_TAB}) {
        SCOPED_TRACE(key);
        const vok::FieldMove stop = vok::fieldKey(key, 3, 3, FieldEnd::Stop);
        EXPECT_EQ(stop.field, 3);
        EXPECT_FALSE(stop.focus);
        const vok::FieldMove wrap = vok::fieldKey(key, 3, 3, FieldEnd::Wrap);
        EXPECT_EQ(wrap.field, 1);
        EXPECT_TRUE(wrap.focus);
    }
}

}  // namespace
