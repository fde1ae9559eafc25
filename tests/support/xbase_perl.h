// Runs the independent Perl XBase reader over a table (and an index) that our program wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifndef XBASE_DUMP_SCRIPT
#error "define XBASE_DUMP_SCRIPT as the path of tests/support/xbase_dump.pl"
#endif

namespace testsupport {

// The lines xbase_dump.pl prints; a failure of the reader fails the test.
inline std::vector<std::string> xbaseDump(const std::filesystem::path& dbf,
                                          const std::filesystem::path& ntx = {}) {
    std::string cmd = std::string("perl '") + XBASE_DUMP_SCRIPT + "' '" + dbf.string() + "'";
    if (!ntx.empty()) cmd += " '" + ntx.string() + "'";
    cmd += " 2>&1";
    std::vector<std::string> lines;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) {
        ADD_FAILURE() << "cannot start perl";
        return lines;
    }
    char buf[8192];
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
        std::string line(buf);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    EXPECT_EQ(::pclose(p), 0) << (lines.empty() ? "" : lines.back());
    return lines;
}

// The lines of the dump that begin with `tag` + " ", without the tag.
inline std::vector<std::string> xbaseLines(const std::vector<std::string>& dump,
                                           const std::string& tag) {
    std::vector<std::string> out;
    for (const auto& l : dump) {
        if (l.rfind(tag + " ", 0) == 0) out.push_back(l.substr(tag.size() + 1));
    }
    return out;
}

}  // namespace testsupport
