// Runs the independent Perl XBase reader over a table (and an index) that our program wrote.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/command_lines.h"

#ifndef XBASE_DUMP_SCRIPT
#error "define XBASE_DUMP_SCRIPT as the path of tests/support/xbase_dump.pl"
#endif

namespace testsupport {

// The lines xbase_dump.pl prints; a failure of the reader fails the test.
inline std::vector<std::string> xbaseDump(const std::filesystem::path& dbf,
                                          const std::filesystem::path& ntx = {}) {
    std::vector<std::string> args{dbf.string()};
    if (!ntx.empty()) args.push_back(ntx.string());
    return perlLines(XBASE_DUMP_SCRIPT, args);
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
