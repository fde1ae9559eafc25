// The printed evaluation: ARTPRINT, and ARTDRUCK, the menu's way to it.
#pragma once

#include <functional>
#include <string_view>

namespace plat {
class Window;
}
namespace plat::print {
class PresSpace;
}

namespace vok {

// Prints the evaluation table of work area 15 from the top of its current order to its end after
// the printer choice (BSPRLIST): 62 rows a page, each page headed by the customer name, the
// period of the page's first record, the sheet number, a rule and the column headings, in the
// print font of the settings. A small status window names the page being printed; nothing can be
// cancelled once printing runs. The record pointer is left at the end of the table. owner: the
// window that asks for the print (nullptr: the application window); the question, the printer
// choice, the status window and the printer's boxes stay above it.
// REQUIRES: GUI thread; the settings are declared.
void ARTPRINT(plat::Window* owner);

// The list itself, on a presentation space whose device has no document open, in its font: the
// columns fitted to that font by the printer's own metrics (a text too long for its column is
// cut at the column's edge, a figure that does not fit shows as "#" marks), the document started
// and ended. pageBegins (may be empty) hears of each page before its header is drawn; a job the
// printer refuses is asked about over jobOwner (nullptr: the application window).
void printList(plat::print::PresSpace& ps, const std::function<void(int page)>& pageBegins,
               plat::Window* jobOwner);

// The menu's print: reopens the evaluation table of cPath as it is on disk (created when missing,
// replaced when not of our layout, its index built when missing) from its first record, then
// ARTPRINT. The table stays open in area 15 afterwards, also when nothing was printed. When
// another program holds it, a German box says so and nothing is printed. Asked for from the main
// window, which owns the boxes and dialogs.
// REQUIRES: cPath ends with "\".
void ARTDRUCK(std::string_view cPath);

}  // namespace vok
