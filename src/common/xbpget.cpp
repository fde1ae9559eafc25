/*
 * Builds the text-entry field on top of the base single-line edit. An INVISIBLEGET edit buffer
 * holds the text and the cursor, and the control mirrors them. create builds the buffer from the
 * data link and the picture. KEYBOARD turns each key into a buffer operation, copies the buffer to
 * the control when the two differ and sets the marked range. Clicks, the clipboard and UNDO work
 * through the same buffer, and GETDATA is the only call that writes back through the data link.
 */
#include "common/xbpget.h"

#include <algorithm>

#include "platform/gui/clipboard.h"
#include "platform/gui/keys.h"
#include "platform/value/runtime.h"
#include "platform/value/runtimeset.h"

namespace vok {

XBPGET::XBPGET(plat::Window* parent, plat::Pos pos, plat::Size size, plat::PresParam pp,
               bool visible)
    : SingleLineEdit(parent, pos, size, std::move(pp), visible) {}

XBPGET::~XBPGET() = default;

plat::Window* XBPGET::create() {
    autoKeyboard = false;  // the text changes only through this field
    SingleLineEdit::create();
    // Without a data link there is nothing to edit: status 2 marks this and get_ stays null.
    if (!dataLink) {
        setStatus(2);
        return this;
    }
    get_ = std::make_unique<INVISIBLEGET>(dataLink, "", Picture);
    get_->setFocus();
    // The control gets the buffer's width, so the control and the buffer hold the same number of
    // characters.
    setBufferLength(get_->width());
    get_->home();
    if (get_->type() == 'N') setAlign(2);
    return this;
}

plat::Marked XBPGET::caretMark() const {
    const int p = get_->pos();
    // Example: at position 4, insert mode marks {4,4}, a plain caret, and overstrike mode marks
    // {4,5}, the character under the cursor.
    return plat::insertMode() ? plat::Marked{p, p} : plat::Marked{p, p + 1};
}

void XBPGET::KEYBOARD(int nKey) {
    if (!get_) return;
    INVISIBLEGET& g = *get_;
    plat::Marked range = queryMarked();
    bool remark = true;
    bool used = true;
    const bool numeric = g.type() == 'N';
    const bool isChar = nKey >= 32 && nKey <= 255;
    const char c = static_cast<char>(nKey);

    switch (nKey) {
        // Shifted keys move only one end of the current mark, and remark stays false so the caret
        // mark does not replace it.
        case plat::KEY_SH_RIGHT:
            g.setPos(g.pos() + 1);
            range.end = g.pos();
            setMarked(range);
            remark = false;
            break;
        case plat::KEY_SH_LEFT:
            g.setPos(g.pos() - 1);
            range.start = g.pos();
            setMarked(range);
            remark = false;
            break;
        case plat::KEY_SH_END:
            // bufferLength + 1 so that the mark reaches past the last character.
            range.end = bufferLength + 1;
            g.setPos(bufferLength);
            setMarked(range);
            remark = false;
            break;
        case plat::KEY_SH_HOME:
            g.setPos(1);
            range.start = 1;
            setMarked(range);
            remark = false;
            break;
        case plat::KEY_CTRL_U:
            UNDO();
            break;
        case plat::KEY_RIGHT:
            g.right();
            break;
        case plat::KEY_CTRL_RIGHT:
            g.wordRight();
            break;
        case plat::KEY_LEFT:
            g.left();
            break;
        case plat::KEY_CTRL_LEFT:
            g.wordLeft();
            break;
        case plat::KEY_HOME:
            g.home();
            setFirstChar(1);
            break;
        case plat::KEY_END:
            g._end();
            break;
        case plat::KEY_INS:
            plat::setInsertMode(!plat::insertMode());
            break;
        case plat::KEY_SH_INS:
            if (editable) PASTEMARKED();
            break;
        case plat::KEY_CTRL_INS:
            copyMarked();
            break;
        case plat::KEY_BS:
            if (editable) g.backSpace();
            break;
        case plat::KEY_DEL:
            if (editable) DELETEMARKED();
            break;
        case plat::KEY_SH_DEL:
            if (editable) CUTMARKED();
            break;
        case plat::KEY_CTRL_T:
            if (editable) g.delWordRight();
            break;
        case plat::KEY_CTRL_Y:
            if (editable) g.delEnd();
            break;
        case plat::KEY_CTRL_BS:
            if (editable) g.delWordLeft();
            break;
        default:
            // Enter in a number field with the cursor past its first place clears the rest of the
            // text and is used here; any other Enter reaches the base control.
            if (nKey == plat::KEY_ENTER && numeric && g.pos() > 1) {
                if (editable) g.delEnd();
            } else if (isChar && numeric && (c == '.' || c == ',')) {
                g.delEnd();
                g.toDecPos();
            } else if (isChar) {
                if (editable) plat::insertMode() ? g.insert(c) : g.overStrike(c);
            } else {
                used = false;
            }
    }

    if (editBuffer() != g.buffer()) SETEDITBUFFER(g.buffer());
    if (remark) range = caretMark();
    setMarked(range);
    // Unused keys reach the base control only after the field's own display has been brought up to
    // date.
    if (!used) SingleLineEdit::keyboard(nKey);
}

void XBPGET::LBUP(const plat::Value& mp1, const plat::Value& mp2) {
    if (get_) {
        const plat::Marked range = queryMarked();
        if (range.end == range.start) {
            // A click into the blanks behind the text lands right after its last character.
            get_->setPos(std::min(range.start, get_->endPos()));
            setMarked(caretMark());
        } else {
            // A drag keeps its mark; only the buffer cursor moves to its start.
            get_->setPos(range.start);
        }
    }
    SingleLineEdit::lbUp(mp1, mp2);
}

void XBPGET::DELETEMARKED() {
    if (!get_) return;
    const plat::Marked range = queryMarked();
    const int width = range.end - range.start;
    // A width of 0 or 1 is a caret or a single marked character, removed by del at the cursor.
    if (width <= 1) {
        get_->del();
        return;
    }
    // From the last marked character to the first.
    get_->setPos(range.end);
    // Example: mark {3,6} puts the cursor at 6, and three backspaces remove positions 3 to 5.
    for (int i = 0; i < width; ++i) get_->backSpace();
}

void XBPGET::CUTMARKED() {
    if (!get_) return;
    copyMarked();
    DELETEMARKED();
}

void XBPGET::PASTEMARKED() {
    if (!get_) return;
    const plat::Marked range = queryMarked();
    const int width = range.end - range.start;
    const std::string text = plat::clipboardGetText().value_or("");
    get_->setPos(range.start);
    std::size_t n = text.size();
    // Example: mark {2,5} lets at most 3 characters in; a caret or one marked character takes the
    // whole clipboard text.
    if (width >= 2) n = std::min(n, static_cast<std::size_t>(width));
    for (std::size_t i = 0; i < n; ++i) {
        // A paste always overwrites; every character goes through the key table.
        const bool kept = plat::setInsertMode(false);
        // Sent as an unsigned byte, so codes above 127 stay in the 32 to 255 range that KEYBOARD
        // types.
        KEYBOARD(static_cast<unsigned char>(text[i]));
        plat::setInsertMode(kept);
    }
}

void XBPGET::SETDATA(const plat::Value& value) {
    if (!get_) return;
    if (!plat::EMPTY(value)) {
        get_->setBuffer(plat::TRANSFORM(value, get_->picture().value_or("")));
    } else {
        get_->updateBuffer();
    }
    SETEDITBUFFER(get_->buffer());
    setMarked(caretMark());
}

plat::Value XBPGET::GETDATA() {
    if (!get_) return {};
    const plat::Value value = get_->unTransform();
    dataLink(value);
    return value;
}

void XBPGET::UNDO() {
    if (!get_) return;
    get_->undo();
    // After the buffer's own undo, the original value is formatted again, so the text follows the
    // picture.
    get_->setBuffer(plat::TRANSFORM(get_->original(), get_->picture().value_or("")));
    SETEDITBUFFER(get_->buffer());
}

void XBPGET::SETFIRST() {
    if (!get_) return;
    get_->home();
    setFirstChar(1);
}

void XBPGET::SETEND() {
    if (get_) get_->_end();
}

void XBPGET::SETEDITBUFFER(const std::string& text) { SingleLineEdit::setData(text); }

// Goes through KEYBOARD, so the display and the caret mark follow just as for a real Home key.
void XBPGET::HOME() { KEYBOARD(plat::KEY_HOME); }

int XBPGET::GETPOS() const { return get_ ? get_->pos() : 0; }

}  // namespace vok
