// keyexpr: index key expressions, parsed once into a list of key parts.
//
// Stands in for the key blocks of the runtime's indexes. The forms in use are supported: a field
// name, ALIAS->FIELD (FIELD-> and _FIELD-> too), DTOS(date field), parentheses, and + joining
// character parts; e.g. "DTOS(F1->KDAT)", "ARTNUM", "(ART->ARTNR)", "DTOS(DATUM)+ARTNR".
// Contract:
//  - Key bytes as the NTX file holds them: a C field its bytes, a D field and DTOS() the 8
//    characters YYYYMMDD (8 blanks for an empty or invalid date), an N field ntxNumericKey()
//    of its value with the field's width and decimals, an L field "T" or "F".
//  - Every field refers to the table the index belongs to. An alias is accepted when it is that
//    table's alias or names no other open work area (the back office built its files under its
//    own aliases); one naming another open area is refused.
//  - Anything else (other functions, operators, unknown fields, + of non-character parts) goes
//    through raiseError naming the index file; nothing is guessed.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value/value.h"

namespace plat::table {

class DbfFile;

class KeyExpr {
  public:
    // True when `alias` (upper case) names an open work area other than the index's own.
    using ForeignAlias = std::function<bool(const std::string& alias)>;

    // Parses `text` for `table`; a form it does not know goes through raiseError naming the
    // index file.
    static KeyExpr parse(std::string_view text, const DbfFile& table, const std::string& ownAlias,
                         const ForeignAlias& foreign, const std::filesystem::path& indexFile,
                         const std::string& operation);
    // The same without reporting: nullopt for a form it does not know.
    static std::optional<KeyExpr> tryParse(std::string_view text, const DbfFile& table,
                                           const std::string& ownAlias,
                                           const ForeignAlias& foreign);

    const std::string& text() const { return text_; }
    char type() const { return type_; }  // 'C', 'N', 'D' or 'L'
    int size() const { return size_; }
    int dec() const { return dec_; }

    // Whether `key` has the shape of a key this expression yields on `table`: per part, a date 8
    // digits or 8 blanks, a number the bytes of ntxNumericKey(), a logical "T" or "F" (text parts
    // take any bytes). An index built on a field of another type is told by its keys this way.
    bool fits(const DbfFile& table, std::string_view key) const;

    // The fields an expression names, for forms the parser does not know: each identifier that
    // is neither a function (followed by "(") nor an alias (followed by "->"), outside quoted
    // text, upper case, with the alias written before it ("" when none).
    struct FieldRef {
        std::string alias;
        std::string field;
    };
    static std::vector<FieldRef> references(std::string_view text);

    // Whether both give the same key from the same fields, whatever the spelling ("DTOS(DATUM)",
    // "dtos( C1->Datum )").
    bool sameKey(const KeyExpr& other) const {
        return type_ == other.type_ && size_ == other.size_ && dec_ == other.dec_ &&
               items_ == other.items_;
    }

    // Whether `key` is the key of the table's record buffer (what evaluate() gives), compared in
    // place: the check of every record a walk reaches builds no key.
    bool matches(const DbfFile& table, std::string_view key) const;

    // The key of the table's record buffer, appended to `out` (which is cleared first).
    void evaluate(const DbfFile& table, std::string& out) const;
    std::string evaluate(const DbfFile& table) const {
        std::string s;
        evaluate(table, s);
        return s;
    }

  private:
    enum class Part { Chars, Date, Number, Logical };
    struct Item {
        Part part;
        int field;
        int width;
        int dec;
        friend bool operator==(const Item&, const Item&) = default;
    };
    std::string text_;
    std::vector<Item> items_;
    char type_ = 'C';
    int size_ = 0;
    int dec_ = 0;

    friend class KeyParser;
};

}  // namespace plat::table
