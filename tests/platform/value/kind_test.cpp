// A value read as a kind it is not: the runtime's German argument error, never the library's text.
#include <gtest/gtest.h>

#include <new>
#include <variant>

#include "platform/error/error.h"
#include "platform/value/value.h"

namespace {

using plat::Value;

TEST(ValueKind, AWrongKindIsTheRuntimesGermanError) {
    const struct Case {
        const char* name;
        Value value;
        void (*read)(const Value&);
        const char* description;
    } cases[] = {
        {"number as date", Value(1.0), [](const Value& v) { (void)v.date(); },
         "Datentyp falsch: Datum erwartet, Zahl gefunden"},
        {"NIL as number", Value(), [](const Value& v) { (void)v.number(); },
         "Datentyp falsch: Zahl erwartet, NIL gefunden"},
        {"date as text", Value(plat::Date::fromYmd(2026, 11, 1)),
         [](const Value& v) { (void)v.text(); }, "Datentyp falsch: Text erwartet, Datum gefunden"},
        {"text as logical", Value("T"), [](const Value& v) { (void)v.logical(); },
         "Datentyp falsch: logischer Wert erwartet, Text gefunden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<plat::ErrorInfo> raised;
        // Even a handler that lets every error pass does not get past a wrong kind.
        const plat::ScopedErrorHandler lenient([&](const plat::ErrorInfo& e) {
            raised.push_back(e);
            return plat::ErrorAction::Ignore;
        });
        EXPECT_THROW(c.read(c.value), plat::RuntimeError);
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].subsystem, "BASE");
        EXPECT_EQ(raised[0].description, c.description);
    }
}

TEST(ValueKind, LibraryExceptionsAreDescribedInGerman) {
    EXPECT_EQ(plat::exceptionInfo(std::bad_variant_access(), "X").description,
              "Interner Programmfehler");
    EXPECT_EQ(plat::exceptionInfo(std::bad_alloc(), "X").description,
              "Nicht genug Arbeitsspeicher");
    EXPECT_EQ(plat::exceptionInfo(std::bad_alloc(), "X").subsystem, "BASE");
}

}  // namespace
