// A fresh temporary folder that is the working folder for the life of the object; the old
// working folder comes back and the folder is removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

class TempCwd {
  public:
    TempCwd() {
        char buf[PATH_MAX];
        old_ = ::getcwd(buf, sizeof buf) ? buf : "/";
        char tmpl[] = "/tmp/vok-test-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr || ::realpath(tmpl, buf) == nullptr) {
            ADD_FAILURE() << "no temporary folder";
            return;
        }
        root_ = buf;
        cd("");
    }
    ~TempCwd() {
        if (::chdir(old_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << old_;
        std::error_code ec;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root_, ec);
    }
    TempCwd(const TempCwd&) = delete;
    TempCwd& operator=(const TempCwd&) = delete;

    // Host path of a name below the folder.
    std::string path(const std::string& rel) const {
        return rel.empty() ? root_ : root_ + "/" + rel;
    }
    const std::string& root() const { return root_; }

    void cd(const std::string& rel) const {
        if (::chdir(path(rel).c_str()) != 0) ADD_FAILURE() << "cannot enter " << path(rel);
    }
    void mkdirs(const std::string& rel) const { std::filesystem::create_directories(path(rel)); }
    void write(const std::string& rel, const std::string& bytes) const {
        std::ofstream(path(rel), std::ios::binary) << bytes;
    }
    std::string read(const std::string& rel) const {
        std::ifstream in(path(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The entry dosdevices/<letter>: in the folder `where`, pointing at the folder `target`
    // (both below the temporary folder; the target need not exist; an old entry is replaced).
    void mapDrive(char letter, const std::string& target, const std::string& where = "") const {
        const std::string dir = where.empty() ? "dosdevices" : where + "/dosdevices";
        mkdirs(dir);
        const std::string entry = path(dir + "/" + letter + ":");
        std::filesystem::remove(entry);
        std::filesystem::create_symlink(path(target), entry);
    }

  private:
    std::string old_;
    std::string root_;
};

}  // namespace testsupport
