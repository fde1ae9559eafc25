/*
 * Turns an index key expression into a list of items, each holding a field index, width, decimals
 * and kind of key part, then builds or checks key bytes from the table's record buffer with that
 * list. KeyParser is a recursive descent parser over sums and terms. Any form it does not take
 * throws Refused, which tryParse() turns into nullopt and parse() into a raised error naming the
 * index file. evaluate() builds a key, matches() compares one in place, and fits() checks only its
 * shape. references() is a separate lexical scan for refused text.
 */
#include "platform/table/keyexpr.h"

#include <algorithm>
#include <cstring>

#include "platform/error/error.h"
#include "platform/table/dbf.h"
#include "platform/table/dbfio.h"
#include "platform/table/ntx.h"

namespace plat::table {
namespace {

// DTOS of a stored date: its digits when they make a valid date, else blanks (the empty date).
void appendDtos(const char* p, std::string& out) {
    if (validDtos(p)) {
        out.append(p, 8);
    } else {
        out.append(8, ' ');
    }
}

}  // namespace

class KeyParser {
  public:
    struct Refused {};

    KeyParser(std::string_view text, const DbfFile& table, const std::string& ownAlias,
              const KeyExpr::ForeignAlias& foreign)
        : text_(text), table_(table), ownAlias_(ownAlias), foreign_(foreign) {}

    KeyExpr run() {
        KeyExpr e;
        e.text_ = std::string(text_);
        std::vector<KeyExpr::Item> items = sum();
        skipBlanks();
        if (pos_ != text_.size()) refuse();
        // Only character parts can be joined: "DTOS(DATUM)+ARTNR" passes because DTOS turns its
        // date into a character part, while "DATUM+ARTNR" is refused.
        const bool joined = items.size() > 1;
        for (const auto& it : items) {
            if (joined && it.part != KeyExpr::Part::Chars) refuse();
            // The key length is the sum of the item widths: DTOS over an 8-wide date field plus a
            // 10-wide character field gives 18.
            e.size_ += it.width;
        }
        // sum() never returns an empty list, since term() either yields items or refuses, so the
        // first item can set the type; a joined key is always 'C'.
        switch (items.front().part) {
            case KeyExpr::Part::Chars:
                e.type_ = 'C';
                break;
            case KeyExpr::Part::Date:
                e.type_ = 'D';
                break;
            case KeyExpr::Part::Number:
                e.type_ = 'N';
                e.dec_ = items.front().dec;
                break;
            case KeyExpr::Part::Logical:
                e.type_ = 'L';
                break;
        }
        e.items_ = std::move(items);
        return e;
    }

  private:
    [[noreturn]] void refuse() { throw Refused{}; }
    void skipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    }
    bool take(std::string_view token) {
        skipBlanks();
        if (text_.substr(pos_, token.size()) != token) return false;
        pos_ += token.size();
        return true;
    }
    std::string name() {
        skipBlanks();
        // An identifier starts with a letter or underscore and may then hold digits. An empty one
        // is refused, and the result is upper case so fields and aliases match in any case.
        const std::size_t start = pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
                            (pos_ > start && c >= '0' && c <= '9');
            if (!ok) break;
            ++pos_;
        }
        if (pos_ == start) refuse();
        return io::upper(text_.substr(start, pos_ - start));
    }

    std::vector<KeyExpr::Item> sum() {
        std::vector<KeyExpr::Item> items = term();
        while (take("+")) {
            std::vector<KeyExpr::Item> more = term();
            items.insert(items.end(), more.begin(), more.end());
        }
        return items;
    }

    std::vector<KeyExpr::Item> term() {
        if (take("(")) {
            std::vector<KeyExpr::Item> inner = sum();
            if (!take(")")) refuse();
            return inner;
        }
        std::string first = name();
        if (take("(")) {
            // DTOS is the only function accepted, and only over exactly one date part, so
            // DTOS(ARTNR) or DTOS(DATUM+X) are refused.
            if (first != "DTOS") refuse();
            std::vector<KeyExpr::Item> arg = sum();
            if (!take(")") || arg.size() != 1 || arg[0].part != KeyExpr::Part::Date) refuse();
            arg[0].part = KeyExpr::Part::Chars;  // same bytes, but a character key part now
            return arg;
        }
        if (take("->")) {
            // The alias is skipped, not resolved. FIELD, _FIELD and the own alias always pass, and
            // any other alias passes unless `foreign` is set and reports another open area. The
            // name is compared upper-cased, so ownAlias matches only when given in upper case.
            if (first != "FIELD" && first != "_FIELD" && first != ownAlias_ && foreign_ &&
                foreign_(first)) {
                refuse();
            }
            first = name();
        }
        const int index = table_.fieldIndex(first);
        if (index < 0) refuse();
        const FieldInfo& f = table_.fields()[static_cast<std::size_t>(index)];
        KeyExpr::Item item{KeyExpr::Part::Chars, index, f.width, 0};
        switch (f.type) {
            case 'C':
                break;
            case 'D':
                item.part = KeyExpr::Part::Date;
                break;
            case 'N':
                item.part = KeyExpr::Part::Number;
                item.dec = f.dec;
                break;
            case 'L':
                item.part = KeyExpr::Part::Logical;
                break;
            default:
                refuse();  // memo fields make no keys
        }
        return {item};
    }

    std::string_view text_;
    const DbfFile& table_;
    const std::string& ownAlias_;
    const KeyExpr::ForeignAlias& foreign_;
    std::size_t pos_ = 0;
};

KeyExpr KeyExpr::parse(std::string_view text, const DbfFile& table, const std::string& ownAlias,
                       const ForeignAlias& foreign, const std::filesystem::path& indexFile,
                       const std::string& operation) {
    std::optional<KeyExpr> e = tryParse(text, table, ownAlias, foreign);
    if (!e) {
        io::fail(gencode::kArgument, "Indexausdruck nicht unterstützt: " + std::string(text),
                 indexFile, operation);
    }
    return std::move(*e);
}

std::optional<KeyExpr> KeyExpr::tryParse(std::string_view text, const DbfFile& table,
                                         const std::string& ownAlias, const ForeignAlias& foreign) {
    try {
        return KeyParser(text, table, ownAlias, foreign).run();
    } catch (const KeyParser::Refused&) {
        return std::nullopt;
    }
}

bool KeyExpr::fits(const DbfFile& table, std::string_view key) const {
    // A wrong length fails at once, which also keeps every substr below inside the key.
    if (key.size() != static_cast<std::size_t>(size_)) return false;
    const auto& fields = table.fields();
    std::size_t at = 0;
    for (const Item& it : items_) {
        const std::string_view part = key.substr(at, static_cast<std::size_t>(it.width));
        at += static_cast<std::size_t>(it.width);
        const char type = fields[static_cast<std::size_t>(it.field)].type;
        bool ok = true;
        // Date fields are told apart by the field type rather than the part, so a DTOS part, now a
        // character part, is also checked for 8 digits or 8 blanks.
        if (type == 'D') {
            ok = part.find_first_not_of("0123456789") == std::string_view::npos ||
                 part.find_first_not_of(' ') == std::string_view::npos;
        } else if (it.part == Part::Number) {
            // Digits and the point, their negative forms ',' down to '#', '*' for a value too wide.
            ok = std::all_of(part.begin(), part.end(), [](char c) {
                return (c >= '0' && c <= '9') || c == '.' || (c >= '#' && c <= ',');
            });
        } else if (it.part == Part::Logical) {
            ok = part == "T" || part == "F";
        }
        if (!ok) return false;
    }
    return true;
}

std::vector<KeyExpr::FieldRef> KeyExpr::references(std::string_view text) {
    std::vector<FieldRef> out;
    std::string alias;
    std::size_t i = 0;
    const auto isStart = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    const auto skipBlanks = [&](std::size_t j) {
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
        return j;
    };
    while (i < text.size()) {
        const char c = text[i];
        // Quoted text is skipped up to its closing quote, or to the end when none closes it, so
        // names inside strings are not reported.
        if (c == '"' || c == '\'') {
            const std::size_t close = text.find(c, i + 1);
            i = close == std::string_view::npos ? text.size() : close + 1;
            alias.clear();
        } else if (isStart(c)) {
            std::size_t j = i + 1;
            while (j < text.size() && (isStart(text[j]) || (text[j] >= '0' && text[j] <= '9'))) ++j;
            std::string name = io::upper(text.substr(i, j - i));
            const std::size_t next = skipBlanks(j);
            // For example, in "dtos( C1->Datum )" DTOS is followed by "(" and skipped as a
            // function, C1 is held as the alias, and DATUM is reported as {C1, DATUM}.
            if (text.substr(next, 2) == "->") {
                alias = std::move(name);
                i = next + 2;
                continue;
            }
            if (next >= text.size() || text[next] != '(') out.push_back({alias, std::move(name)});
            alias.clear();
            i = j;
        } else if (c >= '0' && c <= '9') {
            while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) ++i;
            alias.clear();
        } else {
            // Any character other than a blank, such as an operator, drops a held alias, so an
            // alias reaches only the identifier right after its arrow.
            if (c != ' ' && c != '\t') alias.clear();
            ++i;
        }
    }
    return out;
}

bool KeyExpr::matches(const DbfFile& table, std::string_view key) const {
    if (key.size() != static_cast<std::size_t>(size_)) return false;
    const char* record = table.buffer();
    const auto& fields = table.fields();
    const char* k = key.data();
    for (const Item& it : items_) {
        const FieldInfo& f = fields[static_cast<std::size_t>(it.field)];
        const char* p = record + f.offset;
        // The stored digits are compared only when they form a valid date. Otherwise evaluate()
        // would give 8 blanks, so the key must hold 8 blanks here.
        if (it.part == Part::Date || (it.part == Part::Chars && f.type == 'D')) {
            if (validDtos(p) ? std::memcmp(p, k, 8) != 0 : std::memcmp(k, "        ", 8) != 0)
                return false;
            k += 8;
        } else if (it.part == Part::Chars) {
            if (std::memcmp(p, k, static_cast<std::size_t>(it.width)) != 0) return false;
            k += it.width;
        } else {
            // run() lets a number or logical part stand only alone, so it is the whole key and one
            // full evaluate() decides.
            return evaluate(table) == key;  // numbers and logicals: rare in a walk's key
        }
    }
    return true;
}

void KeyExpr::evaluate(const DbfFile& table, std::string& out) const {
    out.clear();
    const char* record = table.buffer();
    const auto& fields = table.fields();
    for (const Item& it : items_) {
        const FieldInfo& f = fields[static_cast<std::size_t>(it.field)];
        const char* p = record + f.offset;
        switch (it.part) {
            case Part::Chars:
                if (f.type == 'D') {
                    appendDtos(p, out);
                } else {
                    out.append(p, static_cast<std::size_t>(it.width));
                }
                break;
            case Part::Date:
                appendDtos(p, out);
                break;
            case Part::Number:
                // The field is decoded to its value and formatted by ntxNumericKey with the item's
                // width and decimals, rather than copied as stored.
                out += ntxNumericKey(DbfFile::decode(f, record).number(), it.width, it.dec);
                break;
            case Part::Logical:
                out += DbfFile::decode(f, record).logical() ? 'T' : 'F';
                break;
        }
    }
}

}  // namespace plat::table
