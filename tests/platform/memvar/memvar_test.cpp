/*
 * Checks the memory variables: publics and stacked private scopes looked up by name without regard
 * to case, object references readable as their own class or any base, and errors passed through
 * the error handler. SYMSAVE writes the variables chosen by a name mask to an .XPF text file
 * ending in a count and checksum. SYMLOAD and readMemvarFile read such a file back and reject any
 * truncated, altered or foreign file without touching the variables. The tests also check that
 * saves are atomic under cut writes and a full disk, that a FIFO is refused at once, and that
 * leftover temporary files of dead saves are removed.
 */
#include "platform/memvar/memvar.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/error/error.h"
#include "platform/fs/fs.h"
#include "support/file_size_limit.h"
#include "support/temp_cwd.h"

namespace plat {
namespace {

using testsupport::TempCwd;

// The variables are global, so each test starts and ends with none. TearDown also clears the
// injected write failure, so a test that stops half-way does not make later saves fail.
class Memvars : public ::testing::Test {
  protected:
    void SetUp() override { releaseAllMemvars(); }
    void TearDown() override {
        releaseAllMemvars();
        plat::testing::failAtomicWritesAfter(std::nullopt);
    }
};

// A plain class, stored by address in object variables; id tells two instances apart.
struct Window {
    int id = 0;
};

// Names match in any case. A private hides a public of the same name and disappears when its scope
// ends. Assignment goes to the innermost variable that exists, and creates a public only when
// there is none.
TEST_F(Memvars, PublicsAndPrivatesByNameWithoutCase) {
    declarePublic("nPfad", "C:\\VOKDATEN\\");
    EXPECT_TRUE(memvarExists("NPFAD"));
    EXPECT_EQ(memvarGet("npfad"), Value("C:\\VOKDATEN\\"));
    {
        PrivateScope outer;
        outer.declare("NPFAD", "D:\\FILIALE\\");
        outer.declare("lzen", true);
        EXPECT_EQ(memvarGet("nPfad"), Value("D:\\FILIALE\\"));  // the private hides the public
        {
            PrivateScope inner;
            inner.declare("LZEN", false);
            EXPECT_EQ(memvarGet("lzen"), Value(false));
            memvarAssign("nPfad", "E:\\");  // innermost existing: the outer private
        }
        EXPECT_EQ(memvarGet("lzen"), Value(true));
        EXPECT_EQ(memvarGet("nPfad"), Value("E:\\"));
    }
    EXPECT_FALSE(memvarExists("lzen"));
    EXPECT_EQ(memvarGet("nPfad"), Value("C:\\VOKDATEN\\"));

    memvarAssign("neu", 5);  // no such variable: becomes a public
    EXPECT_EQ(memvarGet("NEU"), Value(5));

    declarePublic("NEU", "x");  // a second declaration assigns
    EXPECT_EQ(memvarGet("neu"), Value("x"));
}

// memvarObject returns nullptr for a missing name, for a value variable and for a request of a
// different type. A private object can be read from any scope nested inside its own.
TEST_F(Memvars, ObjectReferences) {
    Window main{1}, text{2};
    declarePublicObject("maindlg", &main);
    EXPECT_EQ(memvarObject<Window>("MAINDLG"), &main);
    EXPECT_EQ(memvarObject<int>("maindlg"), nullptr);  // another type
    EXPECT_EQ(memvarObject<Window>("fehlt"), nullptr);
    {
        PrivateScope scope;
        scope.declareObject("oStatus", &text);
        {
            PrivateScope inner;
            EXPECT_EQ(memvarObject<Window>("ostatus"), &text);  // found from a callee's scope
        }
    }
    EXPECT_EQ(memvarObject<Window>("oStatus"), nullptr);
    declarePublic("wert", 1);
    EXPECT_EQ(memvarObject<Window>("wert"), nullptr);
}

// A reader asks for the class it uses, whatever the declaring code held.
TEST_F(Memvars, ObjectsAreFoundAsTheirBaseClasses) {
    // The class chain, with Thread as a second base, makes the pointer for Thread differ from the
    // object's own address.
    struct Control {
        virtual ~Control() = default;
        int id = 0;
    };
    struct Text : Control {};
    struct Bar : Text {};
    struct Thread {
        virtual ~Thread() = default;
    };
    struct ProgressBar : Thread, Bar {};
    ProgressBar bar;
    declarePublicObject("oBar", &bar);
    EXPECT_EQ(memvarObject<ProgressBar>("oBar"), &bar);
    EXPECT_EQ(memvarObject<Control>("oBar"), static_cast<Control*>(&bar));
    EXPECT_EQ(memvarObject<Text>("oBar"), static_cast<Text*>(&bar));
    // static_cast yields the adjusted address of the second base, and memvarObject must return
    // that same address.
    EXPECT_EQ(memvarObject<Thread>("oBar"), static_cast<Thread*>(&bar));  // second base
    EXPECT_EQ(memvarObject<Window>("oBar"), nullptr);

    Text text;
    // The pointer is declared as Control*, so Control is the class on record for this variable and
    // the lookup can only go up from there.
    declarePublicObject("oStatus", static_cast<Control*>(&text));
    EXPECT_EQ(memvarObject<Control>("oStatus"), &text);
    EXPECT_EQ(memvarObject<Text>("oStatus"), nullptr);  // never down to a derived class
}

// A missing variable raises a BASE error that names the variable. Reading an object variable as a
// value also raises one, as do names that start with a digit, contain '-' or are empty. Only when
// the handler returns Ignore does the read yield NIL.
TEST_F(Memvars, MissingVariablesAndBadNamesRaiseErrors) {
    try {
        memvarGet("FEHLT");
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.info().subsystem, "BASE");
        EXPECT_NE(e.info().description.find("FEHLT"), std::string::npos);
    }
    Window w;
    declarePublicObject("maindlg", &w);
    EXPECT_THROW(memvarGet("maindlg"), RuntimeError);
    EXPECT_THROW(declarePublic("1X", 1), RuntimeError);
    EXPECT_THROW(declarePublic("A-B", 1), RuntimeError);
    EXPECT_THROW(declarePublic("", 1), RuntimeError);

    // A handler that ignores the error gets NIL.
    const ScopedErrorHandler ignore([](const ErrorInfo&) { return ErrorAction::Ignore; });
    EXPECT_EQ(memvarGet("FEHLT"), Value());
}

// Covers every byte value 0 to 255, including NUL and high bytes, so the file format must store
// arbitrary bytes.
std::string allBytes() {
    std::string s;
    for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s;
}

// Every kind of value, with the awkward ones.
void declareSamples() {
    // The 69 trailing blanks must survive the file unchanged.
    declarePublic("_PR_TEXT", "C:\\VOKDATEN" + std::string(69, ' '));
    declarePublic("_PR_BYTES", allBytes());
    // Quotes and percent signs inside the text must not end the string or be read as escapes.
    declarePublic("_PR_QUOTE", "\"%41\" 100% \"");
    declarePublic("_PR_EMPTY", "");
    declarePublic("_PR_TRUE", true);
    declarePublic("_PR_FALSE", false);
    declarePublic("_PR_TENTH", 0.1);
    // -0.0 compares equal to 0.0, so expectSamples checks its sign bit instead. NaN equals
    // nothing, so it is checked with isnan.
    declarePublic("_PR_NEGZERO", -0.0);
    declarePublic("_PR_HUGE", std::numeric_limits<double>::max());
    declarePublic("_PR_TINY", std::numeric_limits<double>::denorm_min());
    declarePublic("_PR_INF", -std::numeric_limits<double>::infinity());
    declarePublic("_PR_NAN", std::nan(""));
    declarePublic("_PR_BIG", 123456789012.345);
    declarePublic("_PR_DATE", Date::fromYmd(2024, 2, 29));
    declarePublic("_PR_OLD", Date::fromYmd(1, 1, 1));
    declarePublic("_PR_NODATE", Date());
    // Declaring with a name only gives NIL.
    declarePublic("_PR_NIL");
}

void expectSamples() {
    EXPECT_EQ(memvarGet("_PR_TEXT"), Value("C:\\VOKDATEN" + std::string(69, ' ')));
    EXPECT_EQ(memvarGet("_PR_BYTES"), Value(allBytes()));
    EXPECT_EQ(memvarGet("_PR_QUOTE"), Value("\"%41\" 100% \""));
    EXPECT_EQ(memvarGet("_PR_EMPTY"), Value(""));
    EXPECT_EQ(memvarGet("_PR_TRUE"), Value(true));
    EXPECT_EQ(memvarGet("_PR_FALSE"), Value(false));
    EXPECT_EQ(memvarGet("_PR_TENTH"), Value(0.1));
    EXPECT_TRUE(std::signbit(memvarGet("_PR_NEGZERO").number()));
    EXPECT_EQ(memvarGet("_PR_HUGE"), Value(std::numeric_limits<double>::max()));
    EXPECT_EQ(memvarGet("_PR_TINY"), Value(std::numeric_limits<double>::denorm_min()));
    EXPECT_EQ(memvarGet("_PR_INF"), Value(-std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(std::isnan(memvarGet("_PR_NAN").number()));
    EXPECT_EQ(memvarGet("_PR_BIG"), Value(123456789012.345));
    EXPECT_EQ(memvarGet("_PR_DATE"), Value(Date::fromYmd(2024, 2, 29)));
    EXPECT_EQ(memvarGet("_PR_OLD"), Value(Date::fromYmd(1, 1, 1)));
    EXPECT_EQ(memvarGet("_PR_NODATE"), Value(Date()));
    EXPECT_EQ(memvarGet("_PR_NIL"), Value());
}

// The samples are released before loading, so every value checked afterwards comes from the file.
// The load also finds the file when given the name in lower case.
TEST_F(Memvars, FileRoundTripsEveryKindExactly) {
    TempCwd t;
    declareSamples();
    ASSERT_TRUE(SYMSAVE("OLVAPRV", true, "_PR*"));
    EXPECT_TRUE(fileExists("OLVAPRV.XPF"));
    releaseAllMemvars();
    ASSERT_TRUE(SYMLOAD("olvaprv", true));
    expectSamples();
}

// With true the mask selects matching names in any case, and "_pr_b" is written as _PR_B; with
// false it selects all the others. When a private hides a public, the visible private is the one
// saved.
TEST_F(Memvars, SaveSelectsByMaskAndRestoreIsAdditive) {
    TempCwd t;
    Window w;
    declarePublic("_PR_A", "a");
    declarePublic("_pr_b", 2);
    declarePublic("ANDERS", "x");
    declarePublicObject("_PR_WIN", &w);  // objects are never saved
    {
        PrivateScope scope;
        scope.declare("_PR_A", "privat");  // the visible one is saved
        scope.declare("_PR_P", true);
        ASSERT_TRUE(SYMSAVE("LIKE", true, "_PR*"));
        ASSERT_TRUE(SYMSAVE("EXCEPT", false, "_PR*"));
    }
    const std::string like = t.read("LIKE.XPF");
    // A text entry holds the type letter, the upper-case name, the byte length (6 for "privat")
    // and then the quoted text.
    EXPECT_NE(like.find("C _PR_A 6 \"privat\"\n"), std::string::npos);
    EXPECT_NE(like.find("N _PR_B 2\n"), std::string::npos);
    EXPECT_NE(like.find("L _PR_P T\n"), std::string::npos);
    EXPECT_EQ(like.find("ANDERS"), std::string::npos);
    EXPECT_EQ(like.find("_PR_WIN"), std::string::npos);
    EXPECT_NE(t.read("EXCEPT.XPF").find("ANDERS"), std::string::npos);
    EXPECT_EQ(t.read("EXCEPT.XPF").find("_PR_"), std::string::npos);

    memvarAssign("_PR_A", "geändert");
    declarePublic("_PR_X", "bleibt");
    // An additive load overwrites the variables the file names and keeps the others, including
    // object variables. A name that was not declared before becomes a public.
    ASSERT_TRUE(SYMLOAD("LIKE", true));
    EXPECT_EQ(memvarGet("_PR_A"), Value("privat"));
    EXPECT_EQ(memvarGet("_PR_P"), Value(true));  // not declared before: a public now
    EXPECT_EQ(memvarGet("_PR_X"), Value("bleibt"));
    EXPECT_EQ(memvarObject<Window>("_PR_WIN"), &w);

    ASSERT_TRUE(SYMLOAD("LIKE", false));  // not additive: everything else is released
    EXPECT_FALSE(memvarExists("_PR_X"));
    EXPECT_FALSE(memvarExists("ANDERS"));
    EXPECT_EQ(memvarGet("_PR_B"), Value(2));
}

// Saving into an existing file of another case rewrites that file and adds no upper-case twin; the
// load then reads "b" from it.
TEST_F(Memvars, FileNameResolvesWithoutCase) {
    TempCwd t;
    declarePublic("_PR_A", "a");
    ASSERT_TRUE(SYMSAVE("OLVAPRV", true, "_PR*"));
    std::filesystem::rename(t.path("OLVAPRV.XPF"), t.path("olvaprv.xpf"));
    memvarAssign("_PR_A", "b");
    ASSERT_TRUE(SYMSAVE("OLVAPRV", true, "_PR*"));  // rewrites the existing lower-case file
    EXPECT_FALSE(std::filesystem::exists(t.path("OLVAPRV.XPF")));
    memvarAssign("_PR_A", "c");
    ASSERT_TRUE(SYMLOAD("OLVAPRV", true));
    EXPECT_EQ(memvarGet("_PR_A"), Value("b"));
}

// Reading a file hands its variables over in file order and assigns none of them.
TEST_F(Memvars, ReadingAFileAssignsNothing) {
    // "*" saves every variable. The list comes back in file order while the live variable keeps
    // its later value. Damaged contents raise an error, or give nullopt when the handler ignores
    // it.
    TempCwd t;
    declarePublic("_PR_A", "a");
    declarePublic("OTHER", 2.0);
    ASSERT_TRUE(SYMSAVE("LIST", true, "*"));
    memvarAssign("_PR_A", "b");
    const auto vars = readMemvarFile("LIST");
    ASSERT_TRUE(vars.has_value());
    EXPECT_EQ(*vars, (MemvarList{{"_PR_A", Value("a")}, {"OTHER", Value(2.0)}}));
    EXPECT_EQ(memvarGet("_PR_A"), Value("b"));

    t.write("LIST.XPF", "garbage\n");
    EXPECT_THROW(readMemvarFile("LIST"), RuntimeError);
    const ScopedErrorHandler ignore([](const ErrorInfo&) { return ErrorAction::Ignore; });
    EXPECT_FALSE(readMemvarFile("LIST").has_value());
}

// Loads a file's bytes and tells whether the load raised an error; the variables must then be
// untouched.
bool loadFails(const TempCwd& t, const std::string& bytes) {
    // The caller has already declared _PR_TEXT, so this assignment changes that variable and
    // declares nothing new. On any failure the variable must still hold "vorher", which shows a
    // load changes nothing unless the whole file is accepted. Returns false when the load raised
    // no error.
    t.write("PROBE.XPF", bytes);
    memvarAssign("_PR_TEXT", "vorher");
    try {
        SYMLOAD("PROBE", true);
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.info().filename, "PROBE.XPF");
        EXPECT_EQ(e.info().operation, "_SYMLOAD");
        EXPECT_FALSE(e.info().description.empty());
        EXPECT_EQ(memvarGet("_PR_TEXT"), Value("vorher"));
        return true;
    }
    return false;
}

TEST_F(Memvars, EveryTruncationOrDamagedByteIsRejected) {
    TempCwd t;
    declareSamples();
    ASSERT_TRUE(SYMSAVE("GOOD", true, "_PR*"));
    const std::string good = t.read("GOOD.XPF");
    // The loop starts at the empty file and stops one byte short of the whole file, so every
    // proper prefix, including the empty one, is tried.
    for (std::size_t len = 0; len < good.size(); ++len) {
        EXPECT_TRUE(loadFails(t, good.substr(0, len))) << "prefix of " << len << " bytes";
    }
    for (std::size_t at = 0; at < good.size(); ++at) {
        std::string bad = good;
        // XOR with 0x01 flips the lowest bit, so each byte becomes a different value ('0' becomes
        // '1', 'T' becomes 'U').
        bad[at] = static_cast<char>(bad[at] ^ 0x01);
        EXPECT_TRUE(loadFails(t, bad)) << "byte " << at << " changed";
    }
    EXPECT_TRUE(loadFails(t, good + "\n"));  // something after the end
    // The intact file is loaded last, so the samples are back in place for the check that follows.
    EXPECT_FALSE(loadFails(t, good));
    expectSamples();
}

TEST_F(Memvars, ForeignAndMissingFilesRaiseNamedErrors) {
    TempCwd t;
    struct Case {
        const char* what;
        std::string bytes;
        const char* text;
    } cases[] = {
        {"empty", "", "keine Variablendatei"},
        {"dbf header", std::string("\x03\x7e\x01\x01\0\0\0\0", 8), "keine Variablendatei"},
        {"text", "_PR_FOLDER = C:\\VOKDATEN\n", "keine Variablendatei"},
        {"newer", "VOK2ZEM XPF 2\nEND 0 00000000\n", "Version 2"},
        {"no end", "VOK2ZEM XPF 1\nL _PR_A T\n", "unvollständig"},
        {"bad line", "VOK2ZEM XPF 1\nQ _PR_A T\nEND 1 00000000\n", "Zeile 2"},
        {"bad length", "VOK2ZEM XPF 1\nC _PR_A 5 \"abc\"\nEND 1 00000000\n", "Zeile 2"},
        {"bad checksum", "VOK2ZEM XPF 1\nL _PR_A T\nEND 1 00000000\n", "Prüfsumme"},
    };
    // Each case must raise an error naming OLVAPRV.XPF and carrying its expected text. The text
    // names the new version or the line at fault ("Zeile 2" for the second line).
    for (const auto& k : cases) {
        t.write("OLVAPRV.XPF", k.bytes);
        try {
            SYMLOAD("OLVAPRV", true);
            ADD_FAILURE() << k.what << ": no error";
        } catch (const RuntimeError& e) {
            EXPECT_NE(e.info().description.find(k.text), std::string::npos)
                << k.what << ": " << e.what();
            EXPECT_EQ(e.info().filename, "OLVAPRV.XPF");
        }
    }

    std::filesystem::remove(t.path("OLVAPRV.XPF"));
    EXPECT_THROW(SYMLOAD("OLVAPRV", true), RuntimeError);
    // A directory under the file's name and a path with a drive letter both fail on load, and the
    // drive-letter path also fails on save.
    t.mkdirs("ORDNER.XPF");
    EXPECT_THROW(SYMLOAD("ORDNER", true), RuntimeError);
    EXPECT_THROW(SYMLOAD("X:\\OLVAPRV", true), RuntimeError);
    EXPECT_THROW(SYMSAVE("X:\\OLVAPRV", true, "*"), RuntimeError);

    // The handler decides: Ignore returns false, Retry tries again.
    int calls = 0;
    // On the first call the handler writes a valid file and asks for a retry, so the load then
    // succeeds with a single call. The missing "FEHLT" reaches the Ignore branch, and SYMLOAD
    // returns false.
    const ScopedErrorHandler handler([&](const ErrorInfo&) {
        ++calls;
        if (calls == 1) {
            declarePublic("_PR_A", 1);
            SYMSAVE("OLVAPRV", true, "_PR*");  // "fixed" before the retry
            return ErrorAction::Retry;
        }
        return ErrorAction::Ignore;
    });
    EXPECT_TRUE(SYMLOAD("OLVAPRV", true));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(SYMLOAD("FEHLT", true));
}

TEST_F(Memvars, InterruptedSaveKeepsTheOldFile) {
    TempCwd t;
    declarePublic("_PR_A", "alt");
    ASSERT_TRUE(SYMSAVE("OLVAPRV", true, "_PR*"));
    const std::string old = t.read("OLVAPRV.XPF");

    declareSamples();
    memvarAssign("_PR_A", "neu");
    // Saving the same variables under another name gives the exact byte length of the new file.
    // Each cut from 0 to that length minus 1 makes the write fail after that many bytes.
    ASSERT_TRUE(SYMSAVE("SIZE", true, "_PR*"));
    const std::size_t newSize = t.read("SIZE.XPF").size();
    for (std::size_t cut = 0; cut < newSize; ++cut) {
        plat::testing::failAtomicWritesAfter(cut);
        try {
            SYMSAVE("OLVAPRV", true, "_PR*");
            ADD_FAILURE() << "no error at " << cut;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.info().operation, "_SYMSAVE");
            EXPECT_EQ(e.info().filename, "OLVAPRV.XPF");
        }
        plat::testing::failAtomicWritesAfter(std::nullopt);
        // After every failed save the file must still hold the old bytes, so the new contents must
        // never replace them part-way.
        ASSERT_EQ(t.read("OLVAPRV.XPF"), old) << "cut at " << cut;
    }
    ASSERT_TRUE(SYMLOAD("OLVAPRV", true));
    EXPECT_EQ(memvarGet("_PR_A"), Value("alt"));
}

// The settings saved to a full disk (the file size limit stands in for it): the handler hears
// "Datenträger voll" for the file, and that the file stayed as it was; it did.
TEST_F(Memvars, AFullDiskIsToldAsSuchAndTheFileStays) {
    TempCwd t;
    declarePublic("_PR_A", "alt");
    ASSERT_TRUE(SYMSAVE("OLVAPRV", true, "_PR*"));
    const std::string old = t.read("OLVAPRV.XPF");
    memvarAssign("_PR_A", std::string(4000, 'n'));
    std::vector<ErrorInfo> told;
    {
        const ScopedErrorHandler handler([&](const ErrorInfo& e) {
            told.push_back(e);
            return ErrorAction::Ignore;
        });
        // The limit of the old size plus 100 bytes lets the old file fit but not the
        // 4000-character value. The write then fails with EFBIG. The handler is told exactly once,
        // and SYMSAVE returns false under Ignore.
        const testsupport::FileSizeLimit smallDisk(old.size() + 100);
        EXPECT_FALSE(SYMSAVE("OLVAPRV", true, "_PR*"));
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].description, kDiskFull);
    EXPECT_EQ(told[0].filename, "OLVAPRV.XPF");
    EXPECT_EQ(told[0].operation, "_SYMSAVE");
    EXPECT_EQ(told[0].osCode, EFBIG);
    EXPECT_EQ(told[0].unchanged, "Die Datei blieb unverändert.");
    EXPECT_EQ(t.read("OLVAPRV.XPF"), old);
}

// A FIFO under the settings file's name is refused at once: a plain open would wait for a
// writer for ever and start-up would hang.
TEST_F(Memvars, ANamedPipeIsRefusedWithoutWaiting) {
    TempCwd t;
    const std::string fifo = t.path("OLVAPRV.XPF");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> done{false}, blocked{false};
    // The guard waits at most 300 times 10 ms. If the load has not returned by then, it records
    // the hang and opens the write end without blocking, which releases a reader stuck in open.
    std::thread guard([&] {
        // Should the load wait on the pipe, open its other end after a while to set it free.
        for (int i = 0; i < 300 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done) return;
        blocked = true;
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    EXPECT_THROW(SYMLOAD("OLVAPRV", true), RuntimeError);
    done = true;
    guard.join();
    EXPECT_FALSE(blocked);
}

// A save killed half-way (kill -9) leaves its temporary file; the next save of the same file
// removes it, and leaves alone one that a running save is still writing.
TEST_F(Memvars, ASaveRemovesTemporaryFilesOfKilledSaves) {
    TempCwd t;
    // The child exits at once and is reaped, so its pid marks a temporary file whose writer has
    // ended.
    const pid_t dead = ::fork();
    if (dead == 0) _exit(0);
    ::waitpid(dead, nullptr, 0);
    const std::string stale = t.path(".OLVAPRV.XPF." + std::to_string(dead) + ".3.tmp");
    // getppid() is the process running this test, which is still alive, so its file counts as
    // belonging to a running save. The third file belongs to another settings file.
    const std::string running = t.path(".OLVAPRV.XPF." + std::to_string(::getppid()) + ".0.tmp");
    const std::string other = t.path(".ANDERE.XPF." + std::to_string(dead) + ".0.tmp");
    for (const std::string& f : {stale, running, other}) {
        t.write(std::filesystem::path(f).filename().string(), "halb");
        // All three files are dated five minutes back, so only the pid and the file name tell them
        // apart.
        const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
        std::filesystem::last_write_time(f, old);
    }
    declarePublic("_PR_A", 1);
    ASSERT_TRUE(SYMSAVE("OLVAPRV", true, "_PR*"));
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(running));
    EXPECT_TRUE(std::filesystem::exists(other));
}

}  // namespace
}  // namespace plat
