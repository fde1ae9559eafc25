// LOCALPARS: the settings dialog, started from the menu entry "Parameter " through LOCLPARS.
//
// Thirteen navigable fields (nine entry fields, four check boxes) and the printer-font field, each
// bound to one setting. Typing changes only a field; a field's value reaches its setting when it
// is taken: F2 ("speichern   F2") takes them all and ends the dialog, PgDn in any field and Up in
// the first take them all and stay; a company number the export cannot carry is refused instead
// (a box says why, the dialog stays open on that field). A folder chosen with F4 (fields 1 and 8
// only) is taken at once. Whichever way the dialog ends, the settings file is written with the
// settings as they stand in memory, and the tables are reopened when the data folder changed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/controls.h"

namespace vok {

class XBPGET;

// The menu entry: keeps the focus, runs the dialog to its end, empties the type-ahead and gives
// the focus back. REQUIRES: the settings are declared; GUI thread.
void LOCLPARS();

class LOCALPARS {
  public:
    // INIT: the dialog window, not yet created.
    LOCALPARS();
    ~LOCALPARS();
    LOCALPARS(const LOCALPARS&) = delete;
    LOCALPARS& operator=(const LOCALPARS&) = delete;

    // Re-reads the settings file, builds and shows the dialog, runs its loop and ends it (writes
    // the settings file, reopens the tables when the data folder changed). Returns when the
    // dialog has ended.
    LOCALPARS* CREATE();
    // Moves among the 13 fields by key from field n; see the table in the source.
    LOCALPARS* LEDIT(int nKey, int n);
    // Takes the value of the printer-font field and of every field, then writes the settings file,
    // and returns true. A company number longer than the export carries is refused: a box says
    // why, the focus goes to its field, nothing is taken or written, and the result is false.
    bool LOCSAVE();
    // The folder picker for field 1 or 8 (the current one); elsewhere nothing.
    void FILGET();
    // The font dialog for the printer-font field; the focus then goes to field 1.
    void FONTGET();
    // Appends oEdit to aList unless it is there already.
    static void ADDEDIT(std::vector<plat::Window*>& aList, plat::Window* oEdit);

    // The dialog window (created by CREATE()).
    plat::Dialog* window() const { return oDlg.get(); }
    // The 13 navigable fields in their order (nine entry fields, then four check boxes); filled
    // while CREATE() builds the dialog.
    const std::vector<plat::Window*>& fields() const { return aEdits; }
    // The printer-font field.
    XBPGET* printerFontField() const { return ofsle; }

  private:
    // The refusal of LOCSAVE: true, after the box, when a field holds what cannot be taken.
    bool refuseFields();

    std::unique_ptr<plat::Dialog> oDlg;
    plat::Static* oGroup = nullptr;
    std::vector<plat::Window*> aEdits;
    XBPGET* ofsle = nullptr;
    plat::PushButton* suchbtn = nullptr;
    plat::PushButton* oButton = nullptr;
    bool ret_ = true;
};

// The field the dialog counts as current (1 to 13), 0 for none; kept between openings.
int currentSettingsField();

// The title of the box that refuses a field's value.
inline constexpr const char* kFieldRefusedTitle = "Eingabe nicht übernommen";

}  // namespace vok
