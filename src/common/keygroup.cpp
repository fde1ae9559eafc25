#include "common/keygroup.h"

#include <optional>
#include <string>

#include "platform/table/keyexpr.h"
#include "platform/table/ntx.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"

namespace vok {
namespace {

namespace tb = plat::table;

// The controlling order's key of the record in the buffer, as the index holds it.
std::optional<tb::KeyExpr> controllingKey() {
    tb::WorkArea& area = tb::currentArea();
    // The engine has already accepted this expression for the order; aliases need no check here.
    return tb::KeyExpr::tryParse(area.indexKey(0), area.table(), area.alias(),
                                 [](const std::string&) { return false; });
}

bool matches(const tb::KeyExpr& expr, const plat::Value& xKey) {
    const std::string key = expr.evaluate(tb::currentArea().table());
    switch (expr.type()) {
        case 'C':
            return xKey.isText() && key.starts_with(xKey.text());
        case 'D':
            return xKey.isDate() && key == plat::DTOS(xKey.date());
        case 'N':
            return xKey.isNumber() &&
                   key == tb::ntxNumericKey(xKey.number(), expr.size(), expr.dec());
        case 'L':
            return xKey.isLogical() && key == (xKey.logical() ? "T" : "F");
        default:
            return false;
    }
}

}  // namespace

bool keyMatches(const plat::Value& xKey) {
    const auto expr = controllingKey();
    return expr && matches(*expr, xKey);
}

bool TOPINDEX(const plat::Value& xKey) {
    tb::DBSEEK(xKey, false);
    return true;
}

plat::Value BOTTOMINDEX(const plat::Value& xKey) {
    if (plat::EMPTY(xKey)) {
        tb::DBGOBOTTOM();
        return false;
    }
    const auto expr = controllingKey();
    if (!expr) return xKey;
    if (!matches(*expr, xKey)) tb::DBSEEK(xKey, false);
    if (matches(*expr, xKey) && !tb::DBEOF()) {
        for (;;) {
            tb::DBSKIP(1);
            if (tb::DBEOF() || !matches(*expr, xKey)) {
                tb::DBSKIP(-1);
                break;
            }
        }
    }
    return xKey;
}

std::int64_t SKIPINDEX(const plat::Value& xKey, std::int64_t nSkip) {
    const auto expr = controllingKey();
    if (!expr || tb::DBEOF() || !matches(*expr, xKey)) return 0;
    std::int64_t n = 0;
    if (nSkip >= 1) {
        for (std::int64_t i = 0; i < nSkip; ++i) {
            tb::DBSKIP(1);
            if (tb::DBEOF() || !matches(*expr, xKey)) {
                tb::DBSKIP(-1);  // back on the group's last record
                break;
            }
            ++n;
        }
    } else if (nSkip <= -1) {
        for (std::int64_t i = 0; i < -nSkip; ++i) {
            tb::DBSKIP(-1);
            // At the top of the table the step counts nothing; the loop goes on there.
            if (tb::DBBOF()) continue;
            if (!matches(*expr, xKey)) {
                tb::DBSKIP(1);  // back on the group's first record
                break;
            }
            --n;
        }
    }
    return n;
}

}  // namespace vok
