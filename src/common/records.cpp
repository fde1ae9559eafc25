/*
 * Moves field values between records by first reading every field of the source into a name-value
 * list and then writing that list under a record lock. COPYREC stays in one work area and moves by
 * record number. COPYDBREC switches areas, and its guards restore the selection and release the
 * locks on every way out. PLZSEEK and DBFFILESIZE only read.
 */
#include "common/records.h"

#include <utility>
#include <vector>

#include "platform/error/error.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"
#include "platform/value/tools.h"

namespace vok {
namespace {

namespace tb = plat::table;

using FieldValues = std::vector<std::pair<std::string, plat::Value>>;

// Fields are read by number but kept by name, so they can be written into a table whose field
// order differs.
FieldValues collect() {
    FieldValues values;
    const int n = tb::FCOUNT();
    values.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        std::string name = tb::FIELDNAME(i);
        plat::Value v = tb::FIELDGET(name);
        values.emplace_back(std::move(name), std::move(v));
    }
    return values;
}

void assign(const FieldValues& values) {
    for (const auto& [name, value] : values) tb::FIELDPUT(name, value);
}

// A text names an alias; any value that is neither number nor text is tried as an empty alias.
void selectArea(const plat::Value& area) {
    if (area.isNumber()) {
        tb::DBSELECTAREA(static_cast<int>(area.number()));
        return;
    }
    const std::string alias = area.isText() ? area.text() : std::string();
    // Each failed select raises a retryable error; only a Retry answer tries again, and any other
    // answer returns without selecting.
    while (!tb::DBSELECTAREA(alias)) {
        plat::ErrorInfo info;
        info.subsystem = "BASE";
        info.genCode = plat::gencode::kArgument;
        info.description = "Alias nicht vorhanden: " + alias;
        info.operation = "DBSELECTAREA";
        info.canRetry = true;
        if (plat::raiseError(info) != plat::ErrorAction::Retry) return;
    }
}

// Selects the remembered area again however the copy ended.
class KeepSelection {
  public:
    KeepSelection() : area_(tb::SELECT()) {}
    ~KeepSelection() { tb::DBSELECTAREA(area_); }
    KeepSelection(const KeepSelection&) = delete;
    KeepSelection& operator=(const KeepSelection&) = delete;

  private:
    int area_;
};

}  // namespace

void BLANKREC() {
    if (!tb::RLOCK()) return;
    for (int i = 1; i <= tb::FCOUNT(); ++i) tb::FIELDPUT(i, plat::BLANK(tb::FIELDGET(i)));
}

void COPYREC(std::uint32_t nFrom, std::uint32_t nTo) {
    tb::DBGOTO(nFrom);
    const FieldValues values = collect();
    tb::DBGOTO(nTo);
    if (tb::RLOCK()) assign(values);
}

void COPYDBREC(const plat::Value& xFrom, const plat::Value& xTo) {
    KeepSelection keep;
    selectArea(xFrom);
    const FieldValues values = collect();
    selectArea(xTo);
    // Declared after keep, so it is destroyed first: the locks of xTo are released while xTo is
    // still selected.
    struct Unlock {
        ~Unlock() { tb::DBUNLOCK(); }
    } unlock;
    if (tb::RLOCK()) assign(values);
}

std::string PLZSEEK(std::string_view cPlz) {
    const std::uint32_t rec = tb::RECNO();
    const int order = tb::ORDNUMBER();
    std::string result;
    tb::ORDSETFOCUS(4);
    tb::DBSEEK(plat::Value(cPlz), false);
    if (tb::FOUND()) {
        const plat::Value town = tb::FIELDGET("A1", "ORT");
        if (town.isText()) result = plat::RTRIM(town.text());
    }
    tb::DBGOTO(rec);
    tb::ORDSETFOCUS(order);
    // The record is set again after the order is restored, so the caller ends on rec under its own
    // order.
    tb::DBGOTO(rec);
    return result;
}

double DBFFILESIZE() {
    // Example: 100 records of 227 bytes with a 1000-byte header give 22700 + 1000 + 1 = 23701.
    return static_cast<double>(tb::RECSIZE()) * tb::LASTREC() + tb::HEADER() + 1;
}

}  // namespace vok
