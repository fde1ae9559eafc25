// help: the HTML help object.
//
// Shows a topic of a compiled HTML help file (.chm) with a viewer for such files found on the
// PATH (kchmviewer, xchm). The viewer is started with an argument vector (no shell) and not
// waited for.
//
// The program's own help is a plain HTML page of the topic's name ("vok2zem.html"): when the
// .chm cannot be shown, the page is looked up (name without case) beside the help file, then
// beside the program's executable, and shown at the topic's anchor by the page viewer that the
// GUI layer registers. When neither can be shown, the caller is told; nothing is shown then.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace plat {

// Shows an HTML file at an anchor ("" for the top); false when it cannot. GUI thread. Setting one
// returns the previous one.
using PageViewer =
    std::function<bool(const std::filesystem::path& page, const std::string& anchor)>;
PageViewer setPageViewer(PageViewer viewer);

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
    // The HTML page of a topic ("vok2zem.html#neu"), or empty when there is none.
    std::filesystem::path pageOf(const std::string& topic) const;

  private:
    std::string file_;
    std::string start_;
};

}  // namespace plat
