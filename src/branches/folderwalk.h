// The folder picker's line of descent, apart from any window: which folders the tree shows on the
// way from a drive down to a folder, and which of them leads on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vok {

// A folder node: the caption (OEM, upper case), the node's path (OEM) and the caption as the tree
// shows it (UTF-8). A folder whose name holds a character the OEM code page lacks cannot be named
// by a program path nor stored in a setting or a table: it is not storable, its caption and path
// spell that character "?" and only `shown` gives its name; it never leads on.
struct FolderNode {
    std::string caption;
    std::string data;
    std::string shown;
    bool storable = true;
};

// The folders under one parent, and the one among them that is the parent of the next level
// (-1: none; always so for the last level).
struct FolderLevel {
    std::vector<FolderNode> folders;
    int next = -1;
};

// The walk of FILLTREE from drive ("C:") down to target, a full path as the program wrote it.
// Level 0 hangs under the drive node, level i under the next folder of level i - 1; the parent of
// the last level is the folder the tree opens at (the drive when there is one level).
//  - Levels on the way: the folders of the walked path, upper case, sorted by that; the node
//    whose path equals (without case) the target as far as the walk has come leads on.
//  - The last level: the folders of the target, sorted by their names as on disk, then shown in
//    upper case.
// Paths on the way keep the target's spelling of the levels above; each node adds its own name in
// upper case. A target that does not lie on the drive stops the walk at the first level without
// a match, which then is the last. Folders that cannot be listed give no nodes.
std::vector<FolderLevel> walkToFolder(std::string_view drive, std::string_view target);

// Why the picker cannot hand a folder to a field of fieldWidth characters (German, UTF-8), ""
// when it can. Cut to the field, a longer path would name another folder; a name the OEM code
// page cannot spell (not storable) names none. shown is the path as the tree shows it (UTF-8).
std::string folderRefusal(std::string_view oemFolder, bool storable, std::string_view shown,
                          std::size_t fieldWidth);
inline constexpr const char* kFolderRefusedTitle = "Ordner nicht wählbar";

// True when the folder holds only the entries "." and ".." (so nothing to open).
bool folderHoldsNothing(std::string_view folder);

}  // namespace vok
