// The program's icons and its main-window picture, drawn at start-up.
//
// 110 the program (a shop bag with a rising chart), 120 a drive, 130 an open folder, 140 a closed
// folder: 32 x 32, 16 colours. 2001: the main window's picture, 557 x 200, 256 colours.
#pragma once

#include <QImage>

namespace vok {

inline constexpr int kIconProgram = 110;
inline constexpr int kIconDrive = 120;
inline constexpr int kIconFolderOpen = 130;
inline constexpr int kIconFolderClosed = 140;
inline constexpr int kPictureMain = 2001;

// Registers all images with the window layer (plat::registerResource).
void registerResources();

// One image by its number; a null image for an unknown number.
QImage drawResource(int id);

}  // namespace vok
