// The single-instance marker "olva2001.hid" in the working folder.
//
// The running instance holds the file open with an exclusive open-file-description lock over the
// whole file, so a second process cannot take it while the first runs, and a marker left by a run
// that was killed (no process holds it) is simply taken over. The marker is created through the
// file module's one rule and never through a link: a link, folder or anything but a regular file
// under its name is a marker this program cannot take, refused as another instance's is.
#pragma once

#include <string>

namespace vok {

inline constexpr const char* kMarkerFile = "olva2001.hid";

class InstanceMarker {
  public:
    enum class Result {
        Held,         // ours now
        Taken,        // another instance holds it, or the name is not a marker we may take
        NotWritable,  // the folder does not let us create it (read-only, gone, full)
    };

    InstanceMarker() = default;
    ~InstanceMarker();  // closes without deleting: an abnormal end leaves the marker behind
    InstanceMarker(const InstanceMarker&) = delete;
    InstanceMarker& operator=(const InstanceMarker&) = delete;

    // Resets the marker's attributes, creates it (zero bytes) and holds it.
    Result acquire(const std::string& path = kMarkerFile);
    // Deletes the marker and closes it (the regular end).
    void release();
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace vok
