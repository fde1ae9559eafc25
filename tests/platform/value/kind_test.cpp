// A value read as a kind it is not: a German error, never the library's text; and the report of any
// exception that reaches a loop's guard.
#include <gtest/gtest.h>

#include <new>
#include <variant>

#include "platform/error/errorobject.h"
#include "platform/value/value.h"

namespace {

using plat::Value;

TEST(ValueKind, AWrongKindIsTheRuntimesGermanError) {
    const struct Case {
        const char* name;
        Value value;
        // Each case reads through a captureless lambda converted to a plain function pointer, so
        // the array stays a simple aggregate.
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
        try {
            c.read(c.value);
            // This line runs only when the read returns normally. A KindError goes to the catch,
            // and any other exception leaves the loop and fails the test.
            ADD_FAILURE() << "no error";
        } catch (const plat::KindError& e) {
            EXPECT_STREQ(e.what(), c.description);
            // exceptionInfo turns a caught exception into the report a loop's guard shows. For a
            // KindError the description is the error's own German text and the subsystem is BASE.
            const plat::ErrorInfo info = plat::exceptionInfo(e, "X");
            EXPECT_EQ(info.subsystem, "BASE");
            EXPECT_EQ(info.description, c.description);
        }
    }
}

TEST(ValueKind, LibraryExceptionsAreDescribedInGerman) {
    // Standard-library exceptions get fixed German descriptions instead of their what() text,
    // which the standard leaves to each implementation.
    EXPECT_EQ(plat::exceptionInfo(std::bad_variant_access(), "X").description,
              "Interner Programmfehler");
    EXPECT_EQ(plat::exceptionInfo(std::bad_alloc(), "X").description,
              "Nicht genug Arbeitsspeicher");
    EXPECT_EQ(plat::exceptionInfo(std::bad_alloc(), "X").subsystem, "BASE");
}

}  // namespace
