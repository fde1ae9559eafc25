// DIRSELECTOR: the folder picker's control, a drive list under a folder tree; AVAILDRIVES and
// DRIVEERROR, which make the drive list.
//
// The tree shows one line of descent: the drive, its folders, under the folder on the way to the
// opened folder that folder's subfolders, and so on down to the opened folder, whose subfolders
// are listed and whose node is expanded and marked. Choosing a drive in the list opens the tree at
// that drive; selecting a folder (Enter, double click) opens the tree at that folder; marking a
// folder only reports it. Every folder marked, by the user or by FILLTREE, is posted as
// EVT_FOLDER_MARKED without a target window, the folder's path (OEM) as first parameter, NIL for
// a folder whose name the OEM code page cannot spell (shown readably, see markedShown()).
#pragma once

#include <string>

#include "platform/error/error.h"
#include "platform/gui/controls.h"
#include "platform/gui/treeview.h"

namespace vok {

class DIRSELECTOR : public plat::Static {
  public:
    // INIT: a raised box holding the tree and the drive list (not yet created); startDir is the
    // trimmed data folder.
    DIRSELECTOR(plat::Window* parent, plat::Pos pos, plat::Size size, plat::PresParam pp = {},
                bool visible = true);

    // The folder the tree opens at (OEM); may be set between construction and create().
    std::string startDir;
    plat::TreeView* dirTree;
    plat::ComboBox* driveList;

    // CREATE: the tree over the upper part, the drive list along the bottom edge with the drive
    // of startDir chosen (as written: "c:" finds no entry), then the tree opened at startDir.
    plat::Window* create() override;

    // Opens the tree at oNode's folder, or at the drive chosen in the list without one. A node
    // whose folder holds nothing changes nothing.
    DIRSELECTOR* FILLTREE(plat::TreeViewItem* oNode = nullptr);
    // The path of the folder the tree was last opened at.
    const std::string& CURDIR() const { return oItem; }
    // The marked node's path as the tree shows it (UTF-8), for a folder whose name the OEM code
    // page cannot spell: such a node has no path (its data is NIL) and opens nothing.
    std::string markedShown() const;

  protected:
    std::string aDrives;  // the letters from AVAILDRIVES
    std::string oItem;    // path of the node last handed to FILLTREE
};

// The usable drive letters, sorted: every drive from C to Z that can be made current, every
// present but not ready one, and the current drive (also A: or B:), once each.
std::string AVAILDRIVES();

// AVAILDRIVES' error handler: a drive that is not ready (operating-system code 21) is listed; the
// letter is the first character of oErr.filename.
void DRIVEERROR(const plat::ErrorInfo& oErr, std::string& aDrives);

}  // namespace vok
