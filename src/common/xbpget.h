// XBPGET: the program's one text-entry field.
//
// A single-line edit control whose text is a value formatted by a picture ("@!", "99.99.9999" or
// none) and bound to a variable through its data link. The control only shows text and a marked
// range: every key goes to KEYBOARD, which edits through the hidden edit buffer (INVISIBLEGET) and
// shows the result. Keys the field does not use reach the creator's keyboard callback.
//
// Creation, in this order: add<XBPGET>(pos, size) on the parent; set Picture, dataLink and, as
// needed, bufferLength (replaced by create: the field holds exactly as many characters as the
// variable's formatted value), tabStop, group, keyboardCallback, lbClickCallback; create();
// SETDATA(). When the dialog ends: GETDATA() for each field whose value is taken over.
//
// Contract:
//  - The variable is written only by GETDATA; typing, SETDATA and UNDO change only the field.
//  - Typing inserts or overwrites as the process-wide insert flag says (platform/value/
//    runtimeset.h); Insert in any field switches it for all. The cursor is shown as a caret in
//    insert mode and as the marked character under it in overstrike mode.
//  - Only Ctrl+Insert, Shift+Insert and Shift+Delete reach the clipboard; Ctrl+C/V/X are passed on.
//  - A click puts the cursor where it was clicked, but never past the end of the text: a click
//    into the blanks behind the text puts it right after the last character, so nothing typed
//    there gets blanks in front that the user did not type.
//  - Given the focus by the program (SETAPPFOCUS), the field goes home as at creation; a click
//    or the focus coming back to a window that is activated again keeps the cursor.
//  - REQUIRES: a dataLink before create(). Without one create() sets status 2, and the field must
//    then not be used for keys, values or the clipboard (they do nothing).
//  - GUI thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/invisibleget.h"
#include "platform/gui/controls.h"

namespace vok {

class XBPGET : public plat::SingleLineEdit {
  public:
    XBPGET(plat::Window* parent, plat::Pos pos, plat::Size size, plat::PresParam pp = {},
           bool visible = true);
    ~XBPGET() override;

    // The picture handed to the edit buffer; set before create(). nullopt: no picture.
    std::optional<std::string> Picture;
    // The field's title.
    std::string NAME = "Eingabe";

    plat::Window* create() override;

    // One key code (the base control hands every key here).
    void KEYBOARD(int nKey);
    // The left button was released over the field.
    void LBUP(const plat::Value& mp1, const plat::Value& mp2);
    // Copies the marked text to the clipboard, then DELETEMARKED.
    void CUTMARKED();
    // Types the clipboard's text into the field, always overwriting, from the start of the
    // marked range (at most as many characters as are marked when two or more are).
    void PASTEMARKED();
    // Deletes the marked characters, or the one under the cursor when less than two are marked.
    void DELETEMARKED();

    // Shows a value: a non-empty value formatted by the picture, else the variable's current
    // value. The variable is not touched.
    void SETDATA(const plat::Value& value = plat::Value());
    // Converts the text back to the variable's type, stores it through the data link and
    // returns it.
    plat::Value GETDATA();
    // Back to the value the variable had when the field was created.
    void UNDO();
    // Cursor to the start, first character shown; no redisplay.
    void SETFIRST();
    // Cursor to the end of the text; no redisplay.
    void SETEND();
    // Shows text without touching the variable.
    void SETEDITBUFFER(const std::string& text);
    // As the Home key: cursor to the start, first character shown, caret mark.
    void HOME();
    int GETPOS() const;
    const std::string& GETTITLE() const { return NAME; }

    // The base control's value transfer, replaced: a call through plat::SingleLineEdit goes
    // through the picture and the edit buffer too. A text is shown as SETDATA shows a value.
    void setData() override { SETDATA(); }
    void setData(std::string_view oemText) override { SETDATA(plat::Value(oemText)); }
    plat::Value getData() override { return GETDATA(); }

    void keyboard(int nKey) override { KEYBOARD(nKey); }
    void lbUp(const plat::Value& mp1, const plat::Value& mp2) override { LBUP(mp1, mp2); }
    // Given the focus by the program, the field starts editing at its first place, as at creation.
    void focusGiven() override { HOME(); }

  private:
    plat::Marked caretMark() const;
    std::unique_ptr<INVISIBLEGET> get_;  // the edit buffer; null before create() and on failure
};

}  // namespace vok
