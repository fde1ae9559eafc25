/*
 * setFocus reads the variable through the data link, fixes type and width, and classes each buffer
 * place from the picture's template or from one derived from the formatted value. Every edit then
 * goes through placeAt, editable and accepts, so literals are skipped and places outside 1..width
 * count as literals. Typing and deleting shift characters only within the run of editable places
 * around the cursor. unTransform turns the text back into a value; the link is only ever called
 * with NIL here, so the variable is read but not written.
 */
#include "common/invisibleget.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/value/runtime.h"

namespace vok {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char upperOem(char c) { return plat::UPPER(std::string_view(&c, 1)).at(0); }

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// A number written as plain text ("-12.50"), or nullopt.
std::optional<double> parseNumber(const std::string& text) {
    const std::string t = trimmed(text);
    if (t.empty()) return std::nullopt;
    double n = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return n;
}

}  // namespace

DataLink linkTo(plat::Value& variable) {
    return [&variable](const plat::Value& x) {
        if (!x.isNil()) variable = x;
        return variable;
    };
}

INVISIBLEGET::INVISIBLEGET(DataLink block, std::string name, std::optional<std::string> picture)
    : block_(std::move(block)), name_(std::move(name)), picture_(std::move(picture)) {
    // An empty picture counts as none, which also keeps front() below from reading an empty
    // string.
    if (picture_ && picture_->empty()) picture_.reset();
    // The function letters run from after "@" to the first blank: "@! 999" gives "!" (all upper
    // case) and the template "999"; "@!" alone gives no template.
    if (picture_ && picture_->front() == '@') {
        const auto blank = picture_->find(' ');
        const std::string functions =
            picture_->substr(1, blank == std::string::npos ? blank : blank - 1);
        upperAll_ = functions.find('!') != std::string::npos;
        if (blank != std::string::npos) template_ = picture_->substr(blank + 1);
    } else if (picture_) {
        template_ = *picture_;
    }
    // Without a template of its own, buildTemplate derives one from the value at the first
    // setFocus.
    explicitTemplate_ = !template_.empty();
}

std::string INVISIBLEGET::format(const plat::Value& value) const {
    if (value.isNil()) return {};
    // Once the width is fixed, a number keeps the buffer's shape, its decimal point in the same
    // place.
    if (value.isNumber() && widthFixed_) return numberText(value.number());
    return plat::TRANSFORM(value, picture_.value_or(""));
}

// A number in the shape of this buffer: through the picture's template when there is one, else
// as STR with the buffer's width and decimals.
std::string INVISIBLEGET::numberText(double n) const {
    if (explicitTemplate_) return fit(plat::TRANSFORM(plat::Value(n), *picture_));
    const int point = decimalPoint();
    // E.g. "   1234.56": width 10, point at place 8, so 2 decimals.
    const int decimals = point == 0 ? 0 : width() - point;
    return fit(plat::STR(n, std::max(width(), 1), decimals));
}

std::string INVISIBLEGET::fit(std::string text) const {
    const auto w = static_cast<std::size_t>(width());
    // Before the width is fixed, text passes through unchanged.
    if (!widthFixed_ || text.size() == w) return text;
    if (type_ == 'N') {
        // A number too wide shows asterisks ("12345" in width 3 gives "***"); a shorter one is
        // padded on the left and stays right-aligned.
        if (text.size() > w) return std::string(w, '*');
        return std::string(w - text.size(), ' ') + text;
    }
    text.resize(w, ' ');
    return text;
}

void INVISIBLEGET::buildTemplate() {
    if (!explicitTemplate_) {
        if (type_ == 'D' || type_ == 'N') {
            // Every digit or blank of the formatted value is a digit place, the rest literals.
            template_ = buffer_;
            for (char& c : template_) {
                // In a number only "." stays a literal ("  12.50" gives "9999.99"); in a date only
                // digits and blanks become 9s and the separators stay literals.
                if (isDigit(c) || c == ' ' || (type_ == 'N' && c != '.')) c = '9';
            }
        }
    }
    // Places beyond the template stay Any, as does every place of a text or logical without a
    // template.
    places_.assign(buffer_.size(), Place::Any);
    for (std::size_t i = 0; i < places_.size() && i < template_.size(); ++i) {
        switch (template_[i]) {
            case '9':
                places_[i] = Place::Digit;
                break;
            case '#':
                places_[i] = Place::DigitSign;
                break;
            case '!':
                places_[i] = Place::Upper;
                break;
            case 'A':
            case 'N':
            case 'X':
            case 'L':
            case 'Y':
                places_[i] = Place::Any;
                break;
            default:
                places_[i] = Place::Literal;
        }
    }
}

void INVISIBLEGET::setFocus() {
    const plat::Value value = block_(plat::Value());
    // Only the first call takes the type and width; later calls fit the value into them, so
    // places_ still matches the buffer.
    if (!widthFixed_) {
        type_ = value.typeLetter();
        buffer_ = format(value);
        widthFixed_ = true;
        buildTemplate();
    } else {
        buffer_ = fit(format(value));
    }
    original_ = value;
    hasFocus_ = true;
    home();
    fresh_ = type_ == 'N';
}

void INVISIBLEGET::updateBuffer() {
    buffer_ = fit(format(block_(plat::Value())));
    pos_ = std::clamp(pos_, 1, width() + 1);
    fresh_ = type_ == 'N';
}

void INVISIBLEGET::undo() {
    buffer_ = fit(format(original_));
    home();
    fresh_ = type_ == 'N';
}

void INVISIBLEGET::setBuffer(const std::string& text) {
    if (type_ == 'N') {
        // The decimal point keeps its place: a number in another shape is formatted anew.
        const auto n = parseNumber(text);
        // E.g. "12.5" in the buffer "   0.00" becomes "  12.50"; a text that is no number is
        // fitted as it stands.
        buffer_ = n ? numberText(*n) : fit(text);
    } else {
        buffer_ = fit(text);
    }
    pos_ = std::clamp(pos_, 1, width() + 1);
    fresh_ = type_ == 'N';
}

plat::Value INVISIBLEGET::unTransform() const {
    switch (type_) {
        case 'C': {
            std::string text = buffer_;
            // Applies each place's upper-case rule, so it also holds for text assigned through
            // setBuffer.
            for (int p = 1; p <= width(); ++p) text[p - 1] = adapt(p, text[p - 1]);
            return text;
        }
        case 'D':
            return plat::CTOD(buffer_);
        case 'N': {
            const int point = decimalPoint();
            std::string whole, fraction;
            bool negative = false;
            // Only digits of editable places count, those right of the decimal point going to the
            // fraction; a minus anywhere makes it negative.
            for (int p = 1; p <= width(); ++p) {
                if (!editable(p)) continue;
                const char c = buffer_[p - 1];
                if (c == '-') negative = true;
                if (!isDigit(c)) continue;
                (point != 0 && p > point ? fraction : whole) += c;
            }
            // E.g. " -12.50" gives whole "12", fraction "50", the text "12.500" and -12.5; the
            // appended "0" gives an empty fraction a digit.
            const std::string text = (whole.empty() ? "0" : whole) + "." + fraction + "0";
            double n = 0;
            std::from_chars(text.data(), text.data() + text.size(), n);
            return negative ? -n : n;
        }
        case 'L': {
            const std::string t = trimmed(buffer_);
            // True when the first non-blank character is T, Y or J in either case; a blank buffer
            // is false.
            return !t.empty() && std::string("TtYyJj").find(t[0]) != std::string::npos;
        }
        default:
            return {};
    }
}

void INVISIBLEGET::setPos(int pos) {
    pos = std::clamp(pos, 1, width() + 1);
    // A real cursor move ends the fresh state; home() sets pos_ directly and so keeps it.
    if (pos != pos_) fresh_ = false;
    pos_ = pos;
}

INVISIBLEGET::Place INVISIBLEGET::placeAt(int p) const {
    // Outside the buffer every place is a literal, so editable and accepts are false there.
    if (p < 1 || p > width()) return Place::Literal;
    return places_[static_cast<std::size_t>(p - 1)];
}

bool INVISIBLEGET::editable(int p) const { return placeAt(p) != Place::Literal; }

bool INVISIBLEGET::accepts(int p, char c) const {
    switch (placeAt(p)) {
        case Place::Digit:
            return isDigit(c) || (type_ == 'N' && c == '-');
        case Place::DigitSign:
            return isDigit(c) || c == ' ' || c == '+' || c == '-';
        case Place::Any:
        case Place::Upper:
            return true;
        case Place::Literal:
            break;
    }
    return false;
}

char INVISIBLEGET::adapt(int p, char c) const {
    return upperAll_ || placeAt(p) == Place::Upper ? upperOem(c) : c;
}

int INVISIBLEGET::firstEditable() const { return nextEditable(1); }

int INVISIBLEGET::nextEditable(int p) const {
    for (int q = std::max(p, 1); q <= width(); ++q) {
        if (editable(q)) return q;
    }
    return width() + 1;
}

int INVISIBLEGET::prevEditable(int p) const {
    for (int q = std::min(p - 1, width()); q >= 1; --q) {
        if (editable(q)) return q;
    }
    return 0;
}

int INVISIBLEGET::segmentEnd(int p) const {
    int q = p;
    while (q < width() && editable(q + 1)) ++q;
    return q;
}

int INVISIBLEGET::decimalPoint() const {
    if (type_ != 'N') return 0;
    const auto i = template_.find('.');
    if (i == std::string::npos || static_cast<int>(i) >= width()) return 0;
    return static_cast<int>(i) + 1;
}

void INVISIBLEGET::home() { pos_ = firstEditable(); }

int INVISIBLEGET::endPos() const {
    int last = 0;
    for (int p = 1; p <= width(); ++p) {
        if (editable(p) && buffer_[p - 1] != ' ') last = p;
    }
    // E.g. "AB  " gives 3, the first editable place after the B.
    return last == 0 ? firstEditable() : nextEditable(last + 1);
}

void INVISIBLEGET::_end() { setPos(endPos()); }

void INVISIBLEGET::right() {
    if (pos_ <= width()) setPos(nextEditable(pos_ + 1));
}

void INVISIBLEGET::left() {
    const int q = prevEditable(pos_);
    if (q >= 1) setPos(q);
}

bool INVISIBLEGET::isWordChar(int p) const { return editable(p) && buffer_[p - 1] != ' '; }

int INVISIBLEGET::wordRightTarget() const {
    int p = pos_;
    while (p <= width() && isWordChar(p)) ++p;
    while (p <= width() && !isWordChar(p)) ++p;
    if (p <= width()) return p;
    // No further word: behind the text, as End goes.
    int last = 0;
    for (int q = 1; q <= width(); ++q) {
        if (isWordChar(q)) last = q;
    }
    // Never left of the cursor, even when the text ends before it.
    return std::max(pos_, last == 0 ? firstEditable() : nextEditable(last + 1));
}

int INVISIBLEGET::wordLeftTarget() const {
    int p = std::min(pos_ - 1, width());
    while (p >= 1 && !isWordChar(p)) --p;
    // Without a word to the left the cursor goes home, but never to the right.
    if (p < 1) return std::min(pos_, firstEditable());
    while (p >= 1 && isWordChar(p)) --p;
    return p + 1;
}

void INVISIBLEGET::wordRight() { setPos(wordRightTarget()); }

void INVISIBLEGET::wordLeft() { setPos(wordLeftTarget()); }

void INVISIBLEGET::toDecPos() {
    if (type_ != 'N') return;
    // Digits with blanks between them are joined: " 1 2.00" becomes "  12.00" before the cursor
    // moves.
    buffer_ = numberText(unTransform().number());
    const int point = decimalPoint();
    pos_ = point == 0 ? width() + 1 : nextEditable(point + 1);
    fresh_ = false;
}

bool INVISIBLEGET::insert(char c) { return type(c, true); }

bool INVISIBLEGET::overStrike(char c) { return type(c, false); }

bool INVISIBLEGET::type(char c, bool insertMode) {
    // A cursor on a literal types into the next editable place.
    const int p = nextEditable(pos_);
    if (p > width() || !accepts(p, c)) return false;
    c = adapt(p, c);
    // Only editable places are blanked, so a number's decimal point stays.
    if (fresh_ && p == firstEditable()) {
        for (int q = 1; q <= width(); ++q) {
            if (editable(q)) buffer_[q - 1] = ' ';
        }
    }
    auto& b = buffer_;
    if (insertMode && type_ != 'D') {
        const int e = segmentEnd(p);
        if (b[e - 1] != ' ') return false;  // the last character would be lost
        // Shifts places p .. e-1 one to the right: "X" at place 1 of "AB  " gives "XAB ".
        std::move_backward(b.begin() + (p - 1), b.begin() + (e - 1), b.begin() + e);
    }
    b[p - 1] = c;
    pos_ = nextEditable(p + 1);
    fresh_ = false;
    return true;
}

void INVISIBLEGET::removeAt(int p) {
    if (!editable(p)) return;
    auto& b = buffer_;
    if (type_ != 'D') {
        const int e = segmentEnd(p);
        // Pulls the rest of the run one place left and blanks its end: place 2 of "ABC " gives "AC
        // ".
        std::move(b.begin() + p, b.begin() + e, b.begin() + (p - 1));
        b[e - 1] = ' ';
    } else {
        b[p - 1] = ' ';
    }
}

void INVISIBLEGET::removeRange(int from, int to) {
    // Right to left, so that each removal leaves the places still to remove where they are.
    for (int q = std::min(to, width() + 1) - 1; q >= from && q >= 1; --q) removeAt(q);
}

void INVISIBLEGET::backSpace() {
    const int q = prevEditable(pos_);
    if (q < 1) return;
    setPos(q);
    removeAt(q);
}

void INVISIBLEGET::del() {
    // Delete does not move the cursor through setPos, so it ends the fresh state here.
    fresh_ = false;
    if (pos_ <= width()) removeAt(pos_);
}

void INVISIBLEGET::delWordLeft() {
    const int target = wordLeftTarget();
    removeRange(target, pos_);
    setPos(target);
    fresh_ = false;
}

void INVISIBLEGET::delWordRight() {
    removeRange(pos_, wordRightTarget());
    fresh_ = false;
}

void INVISIBLEGET::delEnd() {
    for (int q = pos_; q <= width(); ++q) {
        if (editable(q)) buffer_[q - 1] = ' ';
    }
    fresh_ = false;
}

}  // namespace vok
