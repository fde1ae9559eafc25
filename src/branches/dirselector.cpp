/*
 * The folder picker control and the drive list it is built on. AVAILDRIVES probes the letters C to
 * Z under a temporarily swapped error handler, and DRIVEERROR adds the drives that are present but
 * not ready. The constructor only adds the tree and the combo box. create() places them, fills the
 * drive list and opens the tree. FILLTREE rebuilds the whole tree as one line of descent from the
 * chosen drive down to a target folder, using the levels from walkToFolder, then marks the last
 * node and posts EVT_FOLDER_MARKED. FILLTREE reads driveList's text, so it is meaningful only
 * after create() has filled the list.
 */
#include "branches/dirselector.h"

#include <algorithm>

#include "branches/folderwalk.h"
#include "platform/codepage/codepage.h"
#include "platform/error/error.h"
#include "platform/fs/fs.h"
#include "platform/gui/events.h"
#include "platform/value/runtime.h"
#include "resources/images.h"
#include "settings/settings.h"

namespace vok {
namespace {

// Leaves the protected block of one drive probe.
struct DriveBreak {};

// Stands in for making a drive current: a drive that cannot be raises an error.
void makeCurrent(char letter) {
    // 0 means the drive is usable. Any other code goes through raiseError, so the handler
    // installed in AVAILDRIVES sees it.
    const int code = plat::driveProbe(letter);
    if (code == 0) return;
    plat::ErrorInfo info;
    info.subsystem = "BASE";
    info.osCode = code;
    info.description = "Laufwerk nicht verfügbar";
    info.filename = std::string(1, letter) + ":";
    info.operation = "CURDRIVE";
    plat::raiseError(info);
}

}  // namespace

std::string AVAILDRIVES() {
    std::string aDrives(1, plat::currentDrive());
    {
        // The handler records not-ready drives, then throws DriveBreak to leave this letter's
        // probe. The catch in the loop swallows it and the next letter is tried.
        plat::ScopedErrorHandler swap([&aDrives](const plat::ErrorInfo& e) -> plat::ErrorAction {
            DRIVEERROR(e, aDrives);
            throw DriveBreak{};
        });
        for (char letter = 'C'; letter <= 'Z'; ++letter) {
            try {
                makeCurrent(letter);
                // Skips the current drive, which is already in the list.
                if (aDrives.find(letter) == std::string::npos) aDrives += letter;
            } catch (const DriveBreak&) {
            }
        }
    }
    // Example: current drive D with C and E usable gives "DCE", sorted to "CDE".
    std::sort(aDrives.begin(), aDrives.end());
    return aDrives;
}

void DRIVEERROR(const plat::ErrorInfo& oErr, std::string& aDrives) {
    // Example: code 21 with filename "E:" appends 'E'. Other codes add nothing.
    if (oErr.osCode == 21 && !oErr.filename.empty()) aDrives += oErr.filename[0];
}

DIRSELECTOR::DIRSELECTOR(plat::Window* parent, plat::Pos pos, plat::Size size, plat::PresParam pp,
                         bool visible)
    : plat::Static(parent, pos, size, std::move(pp), visible) {
    type = plat::STATIC_RAISEDBOX;
    dirTree = add<plat::TreeView>(plat::Pos{}, plat::Size{});
    dirTree->tabStop = true;
    dirTree->hasLines = true;
    dirTree->hasButtons = true;
    driveList = add<plat::ComboBox>(plat::Pos{}, plat::Size{});
    driveList->tabStop = true;
    driveList->type = plat::COMBO_DROPDOWNLIST;
    startDir = settings::trimmed(settings::Text::DataFolder);
}

plat::Window* DIRSELECTOR::create() {
    plat::Static::create();
    const plat::Size s = currentSize();

    // The tree starts 30 pixels down, with 4 pixels free on each side.
    dirTree->setPosAndSize({4, 30}, {s.w - 8, s.h - 34});
    dirTree->itemSelectedCallback = [this](plat::TreeViewItem* node) { FILLTREE(node); };
    dirTree->itemMarkedCallback = [](plat::TreeViewItem* node) {
        plat::POSTAPPEVENT(plat::EVT_FOLDER_MARKED, node->getData());
    };
    dirTree->create();
    dirTree->rootItem()->setData(plat::Value(startDir));

    driveList->setPosAndSize({4, -94}, {s.w - 8, 120});
    driveList->create();
    aDrives = AVAILDRIVES();
    for (const char d : aDrives) driveList->addItem(std::string(1, d) + ":");

    // "C:\VOKDATEN" selects 'C'. The comparison is case-sensitive, since the letters are upper
    // case.
    const char wanted =
        startDir.size() >= 2 && startDir[1] == ':' ? startDir[0] : plat::currentDrive();
    const auto at = aDrives.find(wanted);
    // The entry at position k of aDrives is item k + 1. 0 is used when the letter is missing,
    // leaving the list text empty.
    driveList->setData(at == std::string::npos ? 0 : static_cast<int>(at) + 1);
    driveList->itemSelectedCallback = [this](int) { FILLTREE(); };

    FILLTREE(dirTree->rootItem());
    return this;
}

DIRSELECTOR* DIRSELECTOR::FILLTREE(plat::TreeViewItem* oNode) {
    // The list shows UTF-8, while paths are kept in OEM.
    const std::string drive = plat::ALLTRIM(plat::utf8ToOem(driveList->fieldText()));
    // A folder that no program path can name has nothing the tree could open.
    if (oNode && !oNode->getData().isText()) return this;
    const std::string nodePath = oNode ? oNode->getData().text() : std::string();
    // Only shown nodes are checked for emptiness.
    if (oNode && oNode->isShown() && folderHoldsNothing(nodePath)) return this;

    // The node goes with the tree: keep what is needed of it first.
    const std::string target = oNode ? nodePath : drive;
    plat::TreeViewItem* root = dirTree->rootItem();
    root->clear();
    // Recorded even when no drive is chosen. CURDIR returns it.
    oItem = target;
    // No drive chosen (a start folder whose drive is not in the list): nothing to show.
    if (drive.empty()) return this;

    plat::TreeViewItem* parent =
        root->addItem(drive, kIconDrive, kIconDrive, kIconDrive, plat::Value(drive));
    for (const FolderLevel& level : walkToFolder(drive, target)) {
        plat::TreeViewItem* nextParent = nullptr;
        for (std::size_t i = 0; i < level.folders.size(); ++i) {
            const FolderNode& f = level.folders[i];
            plat::TreeViewItem* node =
                parent->addItem(f.shown, kIconFolderClosed, kIconFolderClosed, kIconFolderOpen,
                                f.storable ? plat::Value(f.data) : plat::Value());
            // level.next is the index of the folder that continues the path. A level without one
            // leaves nextParent null.
            if (static_cast<int>(i) == level.next) nextParent = node;
        }
        // Every folder on the way is open, one below the other.
        parent->expand(true);
        if (!nextParent) break;
        parent = nextParent;
    }
    // If the loop ended without break, the last parent has not yet been expanded.
    parent->expand(true);
    dirTree->setData(parent);
    // Posts the same event as when the user marks a folder.
    plat::POSTAPPEVENT(plat::EVT_FOLDER_MARKED, parent->getData());
    return this;
}

std::string DIRSELECTOR::markedShown() const {
    std::string path;
    // Stops at the first node that is not shown. Captions "C:", "DATEN", "2024" give
    // "C:\DATEN\2024".
    for (const plat::TreeViewItem* n = dirTree->getData(); n && n->isShown(); n = n->parent())
        path = path.empty() ? n->caption() : n->caption() + "\\" + path;
    return path;
}

}  // namespace vok
