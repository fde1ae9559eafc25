/*
 * Keeps the program's memory variables by name in a list of publics and a stack of private scopes;
 * each slot holds either a plain Value or an object reference. normalize upper-cases and checks
 * every name before lookup. findVisible searches the private scopes innermost first and then the
 * publics, so a private hides a public of the same name. SYMSAVE writes the visible plain values
 * to a text file with a header line, one line per variable, and an END line with the count and a
 * CRC-32. readFile and decode check all of this before SYMLOAD assigns anything, and file errors
 * go through raiseError, whose Retry answer repeats the operation.
 */
#include "platform/memvar/memvar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <optional>
#include <variant>
#include <vector>

#include "platform/error/error.h"
#include "platform/file/file.h"
#include "platform/fs/fs.h"

namespace plat {
namespace {

constexpr int kNoVar = 14;     // the runtime's "variable does not exist"
constexpr int kDataType = 33;  // the runtime's "wrong data type"
constexpr std::string_view kMagic = "VOK2ZEM XPF ";
constexpr int kFormatVersion = 1;
// Files up to 64 MiB are read; anything larger is rejected as not a variable file.
constexpr std::size_t kMaxFileSize = 64u
                                     << 20;  // far above any settings file; guards foreign files

struct Slot {
    std::string name;
    // memvarGet and SYMSAVE use only the Value alternative; an ObjectRef is reached through
    // memvar_detail.
    std::variant<Value, memvar_detail::ObjectRef> content;
};

// Publics stay in declaration order, and SYMSAVE writes them in that order.
std::vector<Slot> gPublics;
std::vector<std::vector<Slot>> gPrivates;  // scopes, outermost first

bool validName(std::string_view n) {
    // After upper-casing, a name must be non-empty, must not start with a digit, and may hold only
    // A-Z, 0-9 and '_'. For example 'nWert' becomes 'NWERT' and passes, while '1A' and 'A-B' fail.
    if (n.empty() || (n[0] >= '0' && n[0] <= '9')) return false;
    for (const char c : n) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string normalize(std::string_view name) {
    std::string n(name);
    for (char& c : n) {
        // Upper-cases ASCII letters only, so lookups ignore their case; a non-ASCII byte stays as
        // it is and then fails validName.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    if (!validName(n)) {
        ErrorInfo info;
        info.subsystem = "BASE";
        info.genCode = gencode::kArgument;
        info.description = "Ungültiger Variablenname: " + std::string(name);
        // raiseError returns to its caller, so normalize still returns the upper-cased, invalid
        // name when the error handler comes back.
        raiseError(info);
    }
    return n;
}

Slot* findIn(std::vector<Slot>& slots, const std::string& name) {
    for (auto& s : slots) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

// The innermost private scope wins, then the publics. With a public X and a private X in scope, X
// reads the private one.
Slot* findVisible(const std::string& name) {
    for (auto it = gPrivates.rbegin(); it != gPrivates.rend(); ++it) {
        if (Slot* s = findIn(*it, name)) return s;
    }
    return findIn(gPublics, name);
}

void put(std::vector<Slot>& slots, const std::string& name,
         std::variant<Value, memvar_detail::ObjectRef> c) {
    // Replacing in place keeps the slot's position and never puts a name twice into one list.
    if (Slot* s = findIn(slots, name)) {
        s->content = std::move(c);
    } else {
        slots.push_back({name, std::move(c)});
    }
}

void assignContent(std::string_view name, std::variant<Value, memvar_detail::ObjectRef> c) {
    const std::string n = normalize(name);
    // Assignment goes to whichever visible slot has the name. An unknown name becomes a new
    // public, never a private.
    if (Slot* s = findVisible(n)) {
        s->content = std::move(c);
    } else {
        gPublics.push_back({n, std::move(c)});
    }
}

// ---- file format ---------------------------------------------------------------------------

std::uint32_t crc32(std::string_view data) {
    // The 256-entry table is built once, on the first call. For empty data the start and final
    // inversions cancel, so crc32("") is 0.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char ch : data) c = table[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

const char kHex[] = "0123456789ABCDEF";

// to_chars without a precision gives the shortest text that reads back to the same double, for
// example 0.1 as '0.1' and 3.0 as '3'.
std::string formatNumber(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

// Writes the header line, then one 'type name [value]' line per variable, then 'END count crc',
// where the CRC covers every byte before the END line.
std::string encode(const std::vector<std::pair<std::string, Value>>& vars) {
    std::string out(kMagic);
    out += std::to_string(kFormatVersion) + "\n";
    for (const auto& [name, v] : vars) {
        out += v.typeLetter();
        out += ' ';
        out += name;
        switch (v.kind()) {
            case Kind::Nil:
                break;
            case Kind::Logical:
                out += v.logical() ? " T" : " F";
                break;
            case Kind::Number:
                out += " " + formatNumber(v.number());
                break;
            case Kind::Date:
                // An empty date is written as '-'; any other date is written as its day number.
                out += " " +
                       (v.date().empty() ? std::string("-") : std::to_string(v.date().dayNumber()));
                break;
            case Kind::Text: {
                const std::string& t = v.text();
                // The byte length comes before the quoted text so decode can check it. For example
                // the 2-byte text 5% is written as 2 "5%25".
                out += " " + std::to_string(t.size()) + " \"";
                for (const char ch : t) {
                    const auto b = static_cast<unsigned char>(ch);
                    // Control bytes, bytes above 0x7E and '%' itself become %HH in upper-case hex.
                    // This keeps every line printable and keeps a value from containing an LF.
                    if (b < 0x20 || b > 0x7E || b == '%') {
                        out += '%';
                        out += kHex[b >> 4];
                        out += kHex[b & 15];
                    } else {
                        out += ch;
                    }
                }
                out += '"';
                break;
            }
        }
        out += '\n';
    }
    char end[32];
    // The CRC is taken before END is appended, which matches decode: it sums the bytes up to the
    // start of the END line.
    std::snprintf(end, sizeof end, "END %zu %08X\n", vars.size(), crc32(out));
    return out + end;
}

// Accepts upper-case hex only, as encode writes it.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

template <class Int>
bool parseInt(std::string_view s, Int& out) {
    // Succeeds only when from_chars uses all of s, so '12x', '' and '+5' fail. The same template
    // reads ints, sizes and doubles.
    if (s.empty() || s[0] == '+') return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

struct ParseError {
    int genCode;
    std::string description;
};

using Vars = MemvarList;

// One variable line (without its LF); false when it does not follow the format.
bool parseLine(std::string_view line, std::string& name, Value& value) {
    // The shortest valid line is 'U X': a type letter, a space and a one-character name.
    if (line.size() < 3 || line[1] != ' ') return false;
    const char type = line[0];
    line.remove_prefix(2);
    const std::size_t sp = line.find(' ');
    name = std::string(line.substr(0, sp));
    if (!validName(name)) return false;
    // A 'U' (NIL) line must end right after the name. Every other type needs a space and a value.
    if (type == 'U') {
        value = Value();
        return sp == std::string_view::npos;
    }
    if (sp == std::string_view::npos) return false;
    std::string_view rest = line.substr(sp + 1);
    switch (type) {
        case 'L':
            if (rest != "T" && rest != "F") return false;
            value = Value(rest == "T");
            return true;
        case 'N': {
            double d = 0;
            if (rest == "nan") {
                d = std::nan("");
            } else if (!parseInt(rest, d)) {
                return false;
            }
            value = Value(d);
            return true;
        }
        case 'D': {
            if (rest == "-") {
                value = Value(Date());
                return true;
            }
            std::int32_t days = 0;
            if (!parseInt(rest, days) || days == INT32_MIN) return false;
            value = Value(Date::fromDayNumber(days));
            return true;
        }
        case 'C': {
            const std::size_t sp2 = rest.find(' ');
            std::size_t len = 0;
            if (sp2 == std::string_view::npos || !parseInt(rest.substr(0, sp2), len)) return false;
            std::string_view q = rest.substr(sp2 + 1);
            // Escapes only shrink text, so len can never exceed the quoted size. The check also
            // keeps reserve() from taking a huge forged length.
            if (q.size() < 2 || q.front() != '"' || q.back() != '"' || len > q.size()) return false;
            q = q.substr(1, q.size() - 2);
            std::string text;
            text.reserve(len);
            for (std::size_t i = 0; i < q.size(); ++i) {
                const auto b = static_cast<unsigned char>(q[i]);
                if (b < 0x20 || b > 0x7E) return false;
                if (b != '%') {
                    text += q[i];
                    continue;
                }
                // A '%' needs two hex digits after it inside the quotes, so '%4' at the end of the
                // text fails.
                if (i + 2 >= q.size()) return false;
                const int hi = hexDigit(q[i + 1]), lo = hexDigit(q[i + 2]);
                if (hi < 0 || lo < 0) return false;
                text += static_cast<char>(hi * 16 + lo);
                i += 2;
            }
            // The decoded length must equal the written one. For example 2 "5%25" decodes to 2
            // bytes and passes.
            if (text.size() != len) return false;
            value = Value(std::move(text));
            return true;
        }
        default:
            return false;
    }
}

std::variant<Vars, ParseError> decode(std::string_view data) {
    // all keeps the whole text for the CRC and for absolute positions; data is used only for the
    // header.
    const std::string_view all = data;
    if (!data.starts_with(kMagic))
        return ParseError{gencode::kCorrupt, "Datei ist keine Variablendatei"};
    // The header must end in an LF, and the text between the magic and that LF must be the version
    // number alone.
    std::size_t nl = data.find('\n');
    if (nl == std::string_view::npos)
        return ParseError{gencode::kCorrupt, "Variablendatei ist unvollständig"};
    int version = 0;
    if (!parseInt(data.substr(kMagic.size(), nl - kMagic.size()), version)) {
        return ParseError{gencode::kCorrupt, "Datei ist keine Variablendatei"};
    }
    if (version != kFormatVersion) {
        return ParseError{gencode::kCorrupt, "Variablendatei hat ein unbekanntes Format (Version " +
                                                 std::to_string(version) + ")"};
    }
    std::size_t pos = nl + 1;
    int lineNo = 1;
    Vars vars;
    for (;;) {
        ++lineNo;
        nl = all.find('\n', pos);
        if (nl == std::string_view::npos) {
            return ParseError{gencode::kCorrupt, "Variablendatei ist unvollständig"};
        }
        const std::string_view line = all.substr(pos, nl - pos);
        const auto damaged = ParseError{gencode::kCorrupt, "Variablendatei ist beschädigt (Zeile " +
                                                               std::to_string(lineNo) + ")"};
        if (line.starts_with("END ")) {
            const std::string_view rest = line.substr(4);
            const std::size_t sp = rest.find(' ');
            std::size_t count = 0;
            if (sp == std::string_view::npos || !parseInt(rest.substr(0, sp), count))
                return damaged;
            const std::string_view crcText = rest.substr(sp + 1);
            std::uint32_t crc = 0;
            const auto r =
                std::from_chars(crcText.data(), crcText.data() + crcText.size(), crc, 16);
            if (crcText.size() != 8 || r.ec != std::errc() || r.ptr != crcText.data() + 8)
                return damaged;
            // Nothing may follow the END line, and the count must equal the variables read. The
            // CRC must match the bytes from 0 up to pos, the start of the END line, which is
            // exactly what encode summed.
            if (nl + 1 != all.size() || count != vars.size() || crc != crc32(all.substr(0, pos))) {
                return ParseError{gencode::kCorrupt, "Variablendatei ist beschädigt (Prüfsumme)"};
            }
            return vars;
        }
        std::string name;
        Value value;
        if (!parseLine(line, name, value)) return damaged;
        // A name that appears twice in one file makes the file damaged; the later value does not
        // replace the earlier one.
        for (const auto& v : vars) {
            if (v.first == name) return damaged;
        }
        vars.emplace_back(std::move(name), std::move(value));
        pos = nl + 1;
    }
}

// The program's file name with the default extension.
std::string withExtension(std::string_view file) {
    std::string f(file);
    // Only the last path part is checked for a dot. 'DATA\CFG' and 'a.b/CFG' both get '.XPF',
    // while 'CFG.SAV' stays as it is.
    const std::size_t sep = f.find_last_of("\\/:");
    const std::size_t dot = f.find('.', sep == std::string::npos ? 0 : sep + 1);
    if (dot == std::string::npos) f += ".XPF";
    return f;
}

ErrorInfo fileError(const std::string& file, const char* operation, int genCode, std::string text,
                    int osCode) {
    ErrorInfo info;
    info.subsystem = "BASE";
    info.genCode = genCode;
    info.osCode = osCode;
    info.description = std::move(text);
    info.filename = file;
    info.operation = operation;
    // Every file error offers retry and ignore. The loops in SYMSAVE and readMemvarFile repeat
    // only when the answer is Retry.
    info.canRetry = true;
    info.canIgnore = true;
    return info;
}

std::variant<Vars, ErrorInfo> readFile(const std::string& file) {
    constexpr const char* kOp = "_SYMLOAD";
    // An empty result from resolvePath is reported as an unavailable drive, with no OS code.
    const auto host = resolvePath(file);
    if (!host) return fileError(file, kOp, gencode::kOpen, "Laufwerk nicht verfügbar", 0);
    const int fd = file::openRegular(*host, O_RDONLY);
    if (fd < 0) {
        const int err = errno;
        if (err == EINVAL || err == EISDIR)  // a pipe, device or folder under that name
            return fileError(file, kOp, gencode::kCorrupt, "Datei ist keine Variablendatei", 0);
        return fileError(file, kOp, gencode::kOpen,
                         err == ENOENT ? "Variablendatei nicht gefunden"
                                       : "Variablendatei kann nicht geöffnet werden",
                         err);
    }
    std::string data;
    struct stat st {};
    int err = 0;
    // An fstat failure is kept in err and reported as a read error after the descriptor is closed.
    if (::fstat(fd, &st) != 0) {
        err = errno;
    } else if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > kMaxFileSize) {
        ::close(fd);
        return fileError(file, kOp, gencode::kCorrupt, "Datei ist keine Variablendatei", 0);
    } else {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            // A read interrupted by EINTR is retried; any other error ends the loop with err set.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                err = errno;
                break;
            }
            if (n == 0) break;
            data.append(buf, static_cast<std::size_t>(n));
            // Reading stops once the limit is passed, which bounds memory even if the file grew
            // after fstat.
            if (data.size() > kMaxFileSize) break;
        }
    }
    ::close(fd);
    if (err != 0) {
        return fileError(file, kOp, gencode::kRead, "Variablendatei kann nicht gelesen werden",
                         err);
    }
    // A parse error keeps its genCode and text and gets the file name and operation added.
    auto decoded = decode(data);
    if (auto* e = std::get_if<ParseError>(&decoded)) {
        return fileError(file, kOp, e->genCode, std::move(e->description), 0);
    }
    return std::get<Vars>(std::move(decoded));
}

}  // namespace

namespace memvar_detail {

const ObjectRef* objectOf(std::string_view name) {
    // Returns only an object reference. A slot holding a plain Value gives nullptr, just as a
    // missing name does.
    const Slot* s = findVisible(normalize(name));
    return s ? std::get_if<ObjectRef>(&s->content) : nullptr;
}

void declarePublic(std::string_view name, ObjectRef object) {
    put(gPublics, normalize(name), std::move(object));
}

void assign(std::string_view name, ObjectRef object) { assignContent(name, std::move(object)); }

}  // namespace memvar_detail

void declarePublic(std::string_view name, Value value) {
    put(gPublics, normalize(name), std::move(value));
}

bool memvarExists(std::string_view name) { return findVisible(normalize(name)) != nullptr; }

Value memvarGet(std::string_view name) {
    const std::string n = normalize(name);
    const Slot* s = findVisible(n);
    if (s != nullptr) {
        if (const Value* v = std::get_if<Value>(&s->content)) return *v;
    }
    ErrorInfo info;
    info.subsystem = "BASE";
    // An existing slot holding an object gives a wrong data type error, and a missing slot gives a
    // no-variable error. Both allow ignore, and an ignored error returns NIL.
    info.genCode = s ? kDataType : kNoVar;
    info.description = s ? "Variable enthält keinen Wert: " + n : "Variable existiert nicht: " + n;
    info.operation = n;
    info.canIgnore = true;
    raiseError(info);
    return Value();
}

void memvarAssign(std::string_view name, Value value) { assignContent(name, std::move(value)); }

// Clears only the publics; open private scopes keep their slots until their PrivateScope ends.
void releaseAllMemvars() { gPublics.clear(); }

// Each scope records the index of its own frame in gPrivates.
PrivateScope::PrivateScope() : depth_(gPrivates.size()) { gPrivates.emplace_back(); }

PrivateScope::~PrivateScope() {
    // If an outer scope ends first, the inner frames are dropped with it. The inner destructor
    // then finds gPrivates already short and leaves it alone.
    if (gPrivates.size() > depth_) gPrivates.resize(depth_);
}

void PrivateScope::declare(std::string_view name, Value value) {
    // at() throws std::out_of_range when an outer scope has already ended and dropped this frame.
    put(gPrivates.at(depth_), normalize(name), std::move(value));
}

void PrivateScope::declareAny(std::string_view name, memvar_detail::ObjectRef content) {
    put(gPrivates.at(depth_), normalize(name), std::move(content));
}

bool SYMSAVE(std::string_view file, bool like, std::string_view mask) {
    const std::string name = withExtension(file);
    // A name that is both public and private appears once, at the public's place, and is saved
    // with its visible value, the innermost private one. Names found only in private scopes
    // follow, outermost first, each listed once.
    std::vector<std::string> order;
    for (const auto& s : gPublics) order.push_back(s.name);
    for (const auto& frame : gPrivates) {
        for (const auto& s : frame) {
            if (findIn(gPublics, s.name) == nullptr &&
                std::find(order.begin(), order.end(), s.name) == order.end()) {
                order.push_back(s.name);
            }
        }
    }
    Vars vars;
    for (const auto& n : order) {
        const Slot* s = findVisible(n);
        const Value* v = std::get_if<Value>(&s->content);
        // Slots holding object references are skipped. With like false, the mask excludes instead,
        // so matching names are left out.
        if (v != nullptr && wildcardMatch(mask, n) == like) vars.emplace_back(n, *v);
    }
    const std::string data = encode(vars);

    // Retry resolves the path again and writes again; any other answer returns false.
    for (;;) {
        const auto host = resolvePath(name);
        const int err = host ? writeFileAtomic(*host, data) : 0;
        if (host && err == 0) return true;
        ErrorInfo info =
            host ? fileError(name, "_SYMSAVE", gencode::kWrite,
                             "Variablendatei kann nicht geschrieben werden", err)
                 : fileError(name, "_SYMSAVE", gencode::kCreate, "Laufwerk nicht verfügbar", 0);
        // Written whole beside its name before it takes it: the file on disk is the old one.
        info.unchanged = "Die Datei blieb unverändert.";
        if (raiseError(info) != ErrorAction::Retry) return false;
    }
}

std::optional<MemvarList> readMemvarFile(std::string_view file) {
    const std::string name = withExtension(file);
    for (;;) {
        auto result = readFile(name);
        if (auto* vars = std::get_if<Vars>(&result)) return std::move(*vars);
        if (raiseError(std::get<ErrorInfo>(result)) != ErrorAction::Retry) return std::nullopt;
    }
}

bool SYMLOAD(std::string_view file, bool additive) {
    std::optional<MemvarList> vars = readMemvarFile(file);
    if (!vars) return false;
    // Clearing happens only after the file was read without error, so a failed load keeps the
    // current variables. The private scopes themselves stay, emptied.
    if (!additive) {
        gPublics.clear();
        for (auto& frame : gPrivates) frame.clear();
    }
    // Each loaded name is assigned as memvarAssign would: into a visible private if one exists,
    // otherwise as a public.
    for (auto& [n, v] : *vars) assignContent(n, std::move(v));
    return true;
}

}  // namespace plat
