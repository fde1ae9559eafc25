// value: the runtime's values.
//
// Stands in for the dynamic values of the original runtime: NIL, logical, number, text and date.
// Contract:
//  - A number is an IEEE double; every operation rounds on its own (the build forbids fused
//    multiply-add), so sums match what the back office computes.
//  - A text is a byte string in the OEM code page (CP850): lengths and widths count bytes, exactly
//    as the tables store them. Conversion to Unicode happens only at the GUI and file-name edge.
//  - A date is a day number; the empty date is a date too (it prints as blanks, DTOS gives 8
//  blanks).
// The text functions of the runtime (STR, TRANSFORM, DTOC, ...) live in runtime.h.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace plat {

// A calendar date in the proleptic Gregorian calendar, or the empty date.
class Date {
  public:
    Date() = default;                                   // the empty date
    static Date fromYmd(int year, int month, int day);  // REQUIRES: a valid calendar date
    static Date fromDayNumber(std::int32_t days) { return Date(days); }
    // Parses "YYYYMMDD"; blanks or an invalid date give the empty date.
    static Date fromDtos(std::string_view s);
    static bool isValidYmd(int year, int month, int day);

    bool empty() const { return days_ == kEmpty; }
    int year() const;   // 0 for the empty date
    int month() const;  // 0 for the empty date
    int day() const;    // 0 for the empty date
    // Days since 1970-01-01; only meaningful when not empty.
    std::int32_t dayNumber() const { return days_; }
    Date addDays(std::int32_t n) const { return empty() ? *this : Date(days_ + n); }

    friend bool operator==(Date a, Date b) = default;
    friend auto operator<=>(Date a, Date b) = default;

  private:
    static constexpr std::int32_t kEmpty = INT32_MIN;
    explicit Date(std::int32_t days) : days_(days) {}
    std::int32_t days_ = kEmpty;
};

// Today's date from the system clock (local time).
Date today();

enum class Kind { Nil, Logical, Number, Text, Date };

// A value read as a kind it is not: the runtime's argument error, described in German
// ("Datentyp falsch: Datum erwartet, Zahl gefunden").
class KindError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Value {
  public:
    Value() = default;  // NIL
    Value(bool b) : v_(b) {}
    Value(double n) : v_(n) {}
    Value(int n) : v_(static_cast<double>(n)) {}
    Value(long n) : v_(static_cast<double>(n)) {}
    Value(long long n) : v_(static_cast<double>(n)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Date d) : v_(d) {}

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNil() const { return kind() == Kind::Nil; }
    bool isLogical() const { return kind() == Kind::Logical; }
    bool isNumber() const { return kind() == Kind::Number; }
    bool isText() const { return kind() == Kind::Text; }
    bool isDate() const { return kind() == Kind::Date; }
    // The runtime's type letter: "U" NIL, "L", "N", "C", "D".
    char typeLetter() const;

    // Accessors. A value of another kind throws KindError (German), never the library's variant
    // exception: the guards of the loops report it like any runtime error.
    bool logical() const { return *as<bool>(Kind::Logical); }
    double number() const { return *as<double>(Kind::Number); }
    const std::string& text() const { return *as<std::string>(Kind::Text); }
    std::string& text() { return *const_cast<std::string*>(as<std::string>(Kind::Text)); }
    Date date() const { return *as<Date>(Kind::Date); }

    // Exact comparison: same kind and same value (texts byte for byte).
    friend bool operator==(const Value& a, const Value& b) = default;

  private:
    template <class T>
    const T* as(Kind wanted) const {
        if (const T* p = std::get_if<T>(&v_)) [[likely]]
            return p;
        wrongKind(wanted);
    }
    [[noreturn]] void wrongKind(Kind wanted) const;

    std::variant<std::monostate, bool, double, std::string, Date> v_;
};

}  // namespace plat
