// Every help topic the program asks for is an anchor of a page that the build installs.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "common/helpobject.h"

namespace {

// The anchors of a page: <a name="..."> as the page viewer scrolls to them.
std::set<std::string> anchorsOf(const std::filesystem::path& page) {
    std::ifstream in(page);
    std::stringstream text;
    text << in.rdbuf();
    const std::string html = text.str();
    std::set<std::string> out;
    static const std::regex anchor(R"re(<a\s+name="([^"]+)")re", std::regex::icase);
    for (std::sregex_iterator it(html.begin(), html.end(), anchor), end; it != end; ++it)
        out.insert((*it)[1]);
    return out;
}

TEST(HelpTopics, EveryTopicIsAnAnchorOfAnInstalledPage) {
    // Looked up as the program does: beside the help file, in the folder the pages go to.
    plat::HelpObject help(std::string(VOK_HELP_DIR) + "/" + vok::kHelpFile, vok::kHelpStartTopic);
    for (const char* topic : vok::kHelpTopics) {
        SCOPED_TRACE(topic);
        const std::filesystem::path page = help.pageOf(topic);
        ASSERT_FALSE(page.empty()) << "no installed page";
        const std::string t(topic);
        const std::size_t hash = t.find('#');
        if (hash == std::string::npos) continue;
        EXPECT_EQ(anchorsOf(page).count(t.substr(hash + 1)), 1u)
            << "no such anchor in " << page.filename();
    }
}

}  // namespace
