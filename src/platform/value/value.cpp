/*
 * Converts between Date's stored day number, counted from 1970-01-01, and a calendar year, month
 * and day in the proleptic Gregorian calendar, and implements the Value members that name a kind.
 * fromDtos checks the digits and calendar validity before it calls fromYmd, whose conversion takes
 * any input as a valid date. year, month and day decode the day number again on each call, since a
 * Date stores nothing else. Reading a Value as the wrong kind ends in wrongKind, which throws
 * KindError with German kind names.
 */
#include "platform/value/value.h"

#include <ctime>

namespace plat {
namespace {

// Days from civil, after H. Hinnant's public-domain algorithms (1970-01-01 is day 0).
std::int32_t daysFromCivil(int y, int m, int d) {
    // The year is counted from March so that February, with its leap day, ends it: January 2024
    // becomes month index 10 of the year that began in March 2023.
    y -= m <= 2;
    // Floor division for negative years, so each era of 400 years (146097 days) starts at a
    // multiple of 400.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // (153 * index + 2) / 5 gives the days before a March-based month index: index 10 (January)
    // gives 1532 / 5 = 306, the days from March to December.
    const unsigned doy = (153u * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2u) / 5u +
                         static_cast<unsigned>(d) - 1u;
    const unsigned doe = yoe * 365u + yoe / 4u - yoe / 100u + doy;
    // 719468 is the count of days from 0000-03-01 to 1970-01-01, which moves day 0 to the Unix
    // epoch.
    return era * 146097 + static_cast<int>(doe) - 719468;
}

struct Ymd {
    int y, m, d;
};

Ymd civilFromDays(std::int32_t z) {
    z += 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The divisions by 1460, 36524 and 146096 take out the leap days of every 4, 100 and 400 years
    // before dividing by 365.
    const unsigned yoe = (doe - doe / 1460u + doe / 36524u - doe / 146096u) / 365u;
    const int y = static_cast<int>(yoe) + era * 400;
    const unsigned doy = doe - (365u * yoe + yoe / 4u - yoe / 100u);
    const unsigned mp = (5u * doy + 2u) / 153u;
    const unsigned d = doy - (153u * mp + 2u) / 5u + 1u;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next civil year in the March-based count.
    return {y + (m <= 2), static_cast<int>(m), static_cast<int>(d)};
}

}  // namespace

bool Date::isValidYmd(int year, int month, int day) {
    // The range checks come first, so that month - 1 always indexes kDays within 0 to 11.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int max = kDays[month - 1];
    // Gregorian leap rule: 2024 and 2000 are leap years, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && leap) max = 29;
    return day <= max;
}

Date Date::fromYmd(int year, int month, int day) { return Date(daysFromCivil(year, month, day)); }

Date Date::fromDtos(std::string_view s) {
    // Any length but eight bytes gives the empty date; eight blanks fail the digit test below.
    if (s.size() != 8) return Date();
    int parts[3] = {0, 0, 0};
    const int widths[3] = {4, 2, 2};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < widths[i]; ++k, ++at) {
            const char c = s[at];
            if (c < '0' || c > '9') return Date();
            parts[i] = parts[i] * 10 + (c - '0');
        }
    }
    if (!isValidYmd(parts[0], parts[1], parts[2])) return Date();
    return fromYmd(parts[0], parts[1], parts[2]);
}

int Date::year() const { return empty() ? 0 : civilFromDays(days_).y; }
int Date::month() const { return empty() ? 0 : civilFromDays(days_).m; }
int Date::day() const { return empty() ? 0 : civilFromDays(days_).d; }

Date today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, which the fromYmd call corrects.
    localtime_r(&now, &local);
    return Date::fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

char Value::typeLetter() const {
    switch (kind()) {
        case Kind::Nil:
            return 'U';
        case Kind::Logical:
            return 'L';
        case Kind::Number:
            return 'N';
        case Kind::Text:
            return 'C';
        case Kind::Date:
            return 'D';
    }
    return 'U';
}

namespace {
const char* kindName(Kind k) {
    switch (k) {
        case Kind::Nil:
            return "NIL";
        case Kind::Logical:
            return "logischer Wert";
        case Kind::Number:
            return "Zahl";
        case Kind::Text:
            return "Text";
        case Kind::Date:
            return "Datum";
    }
    return "NIL";
}
}  // namespace

void Value::wrongKind(Kind wanted) const {
    throw KindError(std::string("Datentyp falsch: ") + kindName(wanted) + " erwartet, " +
                    kindName(kind()) + " gefunden");
}

}  // namespace plat
