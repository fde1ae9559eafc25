// The printed evaluation: ARTPRINT, and ARTDRUCK, the menu's way to it.
#pragma once

#include <functional>
#include <string_view>

namespace plat::print {
class PresSpace;
}

namespace vok {

// Prints the evaluation table of work area 15 from the top of its current order to its end after
// the printer choice (BSPRLIST): 62 rows a page, each page headed by the customer name, the
// period of the page's first record, the sheet number, a rule and the column headings, in the
// print font of the settings. A small status window names the page being printed; nothing can be
// cancelled once printing runs. The record pointer is left at the end of the table.
// REQUIRES: GUI thread; the settings are declared.
void ARTPRINT();

// The list itself, on a presentation space whose device has no document open, in its font: the
// columns fitted to that font by the printer's own metrics (a text too long for its column is
// cut at the column's edge, a figure that does not fit shows as "#" marks), the document started
// and ended. pageBegins (may be empty) hears of each page before its header is drawn.
void printList(plat::print::PresSpace& ps, const std::function<void(int page)>& pageBegins);

// The menu's print: reopens the evaluation table of cPath as it is on disk (created when missing,
// replaced when not of our layout, its index built when missing) from its first record, then
// ARTPRINT. The table stays open in area 15 afterwards, also when nothing was printed. When
// another program holds it, a German box says so and nothing is printed.
// REQUIRES: cPath ends with "\".
void ARTDRUCK(std::string_view cPath);

}  // namespace vok
