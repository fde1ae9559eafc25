// The single-instance marker "olva2001.hid" in the working folder.
//
// The running instance holds the file open with an exclusive open-file-description lock over the
// whole file, so a second process cannot take it while the first runs. A marker that no process
// holds is left over from a run that did not end regularly, and is taken over: opened again, or,
// when it belongs to another user and may not be written, removed and created anew where the
// folder allows it; every user may read the marker, so that every user can see whether a program
// holds it. The marker is created through the file module's one rule and never through a
// link: a link, folder or anything but a regular file with this one name is a marker this program
// cannot take, refused as another instance's is, and nothing is changed on it.
#pragma once

#include <optional>
#include <string>

namespace vok {

inline constexpr const char* kMarkerFile = "olva2001.hid";

class InstanceMarker {
  public:
    enum class Result {
        Held,         // ours now
        Taken,        // another instance holds it, or the name is not a marker we may take
        NotWritable,  // the folder does not let us create it (read-only, gone, full)
        Stranded,     // another user's, held by nobody, and the folder lets us not remove it
        Unchecked,    // another user's that we may neither read nor write: held or not is unknown
    };

    InstanceMarker() = default;
    ~InstanceMarker();  // closes without deleting: an abnormal end leaves the marker behind
    InstanceMarker(const InstanceMarker&) = delete;
    InstanceMarker& operator=(const InstanceMarker&) = delete;

    // Takes the marker over or creates it (zero bytes) and holds it.
    Result acquire(const std::string& path = kMarkerFile);
    // Deletes the marker and closes it (the regular end).
    void release();
    bool held() const { return fd_ >= 0; }
    // The user name (or number) that owns the marker in the way, after Stranded or Unchecked.
    const std::string& owner() const { return owner_; }

  private:
    std::optional<Result> takeOver(const std::string& path, int& fd);

    int fd_ = -1;
    std::string path_;
    std::string owner_;
};

}  // namespace vok
