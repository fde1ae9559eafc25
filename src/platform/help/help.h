// help: the HTML help object.
//
// Stands in for the HTML Help viewer of the original system: shows a topic of a compiled help
// file (.chm) with a CHM viewer found on the PATH (kchmviewer, xchm). The viewer is started
// with an argument vector (no shell) and not waited for. A missing help file, or no viewer on
// the PATH, is reported to the caller as failure; nothing is shown then.
#pragma once

#include <string>
#include <vector>

namespace plat {

class HelpObject {
  public:
    // helpFile: path of the .chm file (relative to the working folder); startTopic: shown by
    // showHelp() without a topic.
    HelpObject(std::string helpFile, std::string startTopic);
    HelpObject(const HelpObject&) = delete;
    HelpObject& operator=(const HelpObject&) = delete;

    // Shows the topic ("vok2zem.html#start"); false when it cannot.
    bool showHelp(const std::string& topic = "");

    const std::string& helpFile() const { return file_; }
    const std::string& startTopic() const { return start_; }

    // The viewer's argument vector for a topic, or empty when none is on the PATH.
    std::vector<std::string> viewerCommand(const std::string& topic) const;

  private:
    std::string file_;
    std::string start_;
};

}  // namespace plat
