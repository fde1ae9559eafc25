// INVISIBLEGET: the edit buffer behind every entry field.
//
// Stands in for the runtime's Get object with a display that draws nothing. It holds the text of
// a value formatted by a picture, the cursor, the rules for typing and deleting that the picture
// sets, the value at the start of editing (for undo) and the conversion of the text back to the
// value's type. The variable is read and written only through its data link.
//
// Pictures: an optional function part "@..." (letters up to the first blank) and a template.
//  - "@!" turns every letter to upper case, the CP850 letters with accents included.
//  - Template places: "9" and "#" take digits ("#" also blank and sign, "9" in a number also the
//    minus sign), "!" any character in upper case, "A" "N" "X" "L" "Y" any character; every other
//    template character is a literal that the cursor skips and no edit changes.
//  - A date without a template is edited as DD.MM.YYYY with the points as literals; a number
//    without one as its STR form, every place a digit place except the decimal point.
//
// Positions count from 1. Decisions where the runtime leaves room:
//  - The buffer width is fixed by setFocus() (the formatted value at that moment). Assigning a
//    text of another width pads it with blanks (on the left for a number, which stays right-
//    aligned) or cuts it on the right; a number too wide for the buffer shows asterisks.
//  - The cursor lies on a character (1 .. width) or just behind the last one (width + 1), never
//    further: setPos() clamps to that range, left() stops at the first editable place, right()
//    stops behind the last one. Behind the last place a caret shows after the text, and nothing
//    can be typed there.
//  - A full buffer never loses a character to typing: typing behind the last place is refused;
//    an insert that would push a non-blank character out of the buffer (out of its part, in a
//    number) is refused, and the buffer and cursor stay as they were.
//  - A date's day, month and year have fixed widths: in a date, insert overwrites like overstrike
//    and deletions blank the place instead of shifting the rest.
//  - The first character typed at the first editable place of a number just formatted (after
//    setFocus, updateBuffer, undo or an assigned buffer, with only home() in between) clears the
//    number first, so a new amount can be typed without deleting the old one.
//  - undo() restores the buffer from original(); it does not write the variable, which only
//    the field's getData writes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vok {

// A get-or-set data link, the same type as the GUI controls' data link: called with NIL it
// returns the variable's value, called with a value it stores that value and returns it.
using DataLink = std::function<plat::Value(const plat::Value&)>;

// A data link over a variable that outlives it.
DataLink linkTo(plat::Value& variable);

class INVISIBLEGET {
  public:
    // REQUIRES: block is callable. picture nullopt (or empty) means no picture.
    INVISIBLEGET(DataLink block, std::string name, std::optional<std::string> picture);

    // Reads the variable, formats it into the buffer, keeps it as original(); the first call
    // fixes the width. The cursor goes home.
    void setFocus();
    bool hasFocus() const { return hasFocus_; }

    // Reads the variable again and formats it into the buffer (same width, cursor kept).
    void updateBuffer();
    // The buffer converted back to the type of the value at setFocus().
    plat::Value unTransform() const;
    // The buffer back to the formatted original(), cursor home.
    void undo();

    const std::string& buffer() const { return buffer_; }
    // Fitted to the fixed width as described above.
    void setBuffer(const std::string& text);
    int width() const { return static_cast<int>(buffer_.size()); }

    int pos() const { return pos_; }
    // Clamped to 1 .. width + 1; a literal place is taken as given.
    void setPos(int pos);

    // The value's type letter at setFocus(): "C", "N", "D", "L" or "U".
    char type() const { return type_; }
    const std::optional<std::string>& picture() const { return picture_; }
    const std::string& name() const { return name_; }
    const plat::Value& original() const { return original_; }

    // Cursor moves.
    void home();  // first editable place
    void _end();  // to endPos()
    // Behind the last non-blank editable character; home for an empty buffer.
    int endPos() const;
    void right();  // next editable place, or behind the last one
    void left();   // previous editable place; stays at the first
    void wordRight();
    void wordLeft();
    // In a number: the integer part is formatted right-aligned again and the cursor goes to the
    // first place after the decimal point (behind the buffer when there are no decimals).
    void toDecPos();

    // Typing: puts c at the cursor (upper case where the picture says so) and moves the cursor
    // to the next editable place. Returns false when c was refused (nothing changed).
    bool insert(char c);
    bool overStrike(char c);

    // Deletions. backSpace removes the editable character left of the cursor and moves the cursor
    // there; del (the runtime's delete) removes the character under the cursor.
    void backSpace();
    void del();
    void delWordLeft();
    void delWordRight();
    void delEnd();  // every editable place from the cursor to the end becomes blank

  private:
    enum class Place { Literal, Digit, DigitSign, Any, Upper };

    std::string format(const plat::Value& value) const;
    std::string numberText(double n) const;
    std::string fit(std::string text) const;
    void buildTemplate();
    Place placeAt(int p) const;
    bool editable(int p) const;
    bool accepts(int p, char c) const;
    char adapt(int p, char c) const;
    int firstEditable() const;
    int nextEditable(int p) const;  // first editable place >= p, or width + 1
    int prevEditable(int p) const;  // last editable place < p, or 0
    int segmentEnd(int p) const;    // last place of the run of editable places holding p
    bool isWordChar(int p) const;
    int wordRightTarget() const;
    int wordLeftTarget() const;
    bool type(char c, bool insertMode);
    void removeAt(int p);
    void removeRange(int from, int to);  // editable places in [from, to)
    int decimalPoint() const;            // place of the decimal point of a number, or 0

    DataLink block_;
    std::string name_;
    std::optional<std::string> picture_;
    bool upperAll_ = false;
    bool explicitTemplate_ = false;
    std::string template_;  // the picture's template, or the one derived from the value
    std::vector<Place> places_;
    std::string buffer_;
    int pos_ = 1;
    char type_ = 'U';
    plat::Value original_;
    bool hasFocus_ = false;
    bool widthFixed_ = false;
    bool fresh_ = false;  // a number just formatted: the first key typed at home clears it
};

}  // namespace vok
