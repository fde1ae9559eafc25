// Runs an outside program (the Perl readers that cross-check our files) and hands back its
// output.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The lines `cmd` prints on stdout and stderr, of any length; a failing command fails the test
// and names its last line.
inline std::vector<std::string> commandLines(const std::string& cmd) {
    std::vector<std::string> lines;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (p == nullptr) {
        ADD_FAILURE() << "cannot start " << cmd;
        return lines;
    }
    std::string line;
    bool open = false;
    char buf[8192];
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
        line += buf;
        open = true;
        if (line.back() == '\n') {
            line.pop_back();
            lines.push_back(std::move(line));
            line.clear();
            open = false;
        }
    }
    if (open) lines.push_back(std::move(line));
    EXPECT_EQ(::pclose(p), 0) << (lines.empty() ? cmd : lines.back());
    return lines;
}

// The lines of a Perl script run over `args` (each passed as one word).
inline std::vector<std::string> perlLines(const std::string& script,
                                          const std::vector<std::string>& args) {
    std::string cmd = "perl '" + script + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    return commandLines(cmd);
}

// Bytes as lower-case hex, the form the Perl dumps print texts and keys in.
inline std::string hexBytes(std::string_view s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace testsupport
