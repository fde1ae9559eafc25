#include "platform/table/dbf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/error/error.h"
#include "platform/file/coding.h"
#include "platform/file/file.h"
#include "platform/table/dbfcache.h"
#include "platform/table/dbfio.h"
#include "platform/table/dbt.h"
#include "platform/table/lock.h"
#include "platform/value/runtime.h"

namespace plat::table {
namespace {

constexpr unsigned char kFieldEnd = 0x0D;
constexpr char kEofMark = 0x1A;
constexpr int kMaxNumericWidth = 20;
constexpr std::size_t kMaxFields = 2046;  // what a 16-bit header length can describe

std::uint32_t parseBlock(std::string_view s) {
    std::uint64_t v = 0;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            v = v * 10 + static_cast<std::uint64_t>(c - '0');
            if (v > 0xFFFFFFFFu) return 0;
        } else if (c != ' ') {
            return 0;
        }
    }
    return static_cast<std::uint32_t>(v);
}

void stampDate(unsigned char* p) {
    const Date d = today();
    p[0] = static_cast<unsigned char>(d.year() - 1900);
    p[1] = static_cast<unsigned char>(d.month());
    p[2] = static_cast<unsigned char>(d.day());
}

bool lockHeld() { return errno == EAGAIN || errno == EACCES; }

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Every form the fast path does not take: many digits, trailing blanks, blank, garbage.
[[gnu::noinline]] std::optional<double> numericTextSlow(const char* p, std::size_t n) {
    const char* end = p + n;
    while (p < end && *p == ' ') ++p;
    while (end > p && end[-1] == ' ') --end;
    if (p == end) return 0.0;  // the empty field
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    const char* digitsFrom = p;
    std::uint64_t mantissa = 0;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    for (; p < end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            if (digits < 19) mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            ++digits;
            decimals += point ? 1 : 0;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;  // a sign or a point alone
    if (mantissa == 0 && digits < 19) return 0.0;
    double v;
    if (digits < 19 && mantissa <= (1ull << 53)) {
        // Both operands are exact doubles, so the quotient is correctly rounded.
        v = static_cast<double>(mantissa) / kPow10[decimals];
    } else {
        v = 0;
        std::from_chars(digitsFrom, end, v);  // validated above: digits and one point only
    }
    return negative ? -v : v;
}

// Opens a table file for writing when `write`, else for reading; a file we may not write (its
// permissions, a read-only mount, other names that writing would change too) is opened for
// reading instead. `writable` says which it got. Returns the descriptor, or -1 with errno.
int openAsAllowed(const std::string& path, bool write, int flags, bool& writable) {
    writable = write;
    int fd = file::openRegular(path, (write ? O_RDWR : O_RDONLY) | flags);
    if (fd < 0 && write &&
        (errno == EACCES || errno == EROFS || errno == EPERM || errno == EMLINK)) {
        writable = false;
        fd = file::openRegular(path, O_RDONLY | flags);
    }
    return fd;
}

}  // namespace

std::optional<double> numericText(const char* p, std::size_t n) {
    // The usual field: leading blanks, an optional sign, at most 15 digits with at most one
    // point, up to the field's end. The mantissa and the power of ten are then exact doubles, so
    // the one division is correctly rounded. (Word-at-a-time forms of this measured slower.)
    const char* const end = p + n;
    const char* s = p;
    while (s < end && *s == ' ') ++s;
    bool negative = false;
    if (s < end && (*s == '-' || *s == '+')) negative = *s++ == '-';
    const char* const from = s;
    std::uint64_t mantissa = 0;
    unsigned d;
    while (s < end && (d = static_cast<unsigned char>(*s) - unsigned{'0'}) < 10) {
        mantissa = mantissa * 10 + d;
        ++s;
    }
    std::ptrdiff_t digits = s - from;
    std::ptrdiff_t decimals = 0;
    if (s < end && *s == '.') {
        const char* const fraction = ++s;
        while (s < end && (d = static_cast<unsigned char>(*s) - unsigned{'0'}) < 10) {
            mantissa = mantissa * 10 + d;
            ++s;
        }
        decimals = s - fraction;
        digits += decimals;
    }
    if (s != end || digits == 0 || digits > 15) [[unlikely]]
        return numericTextSlow(p, n);
    if (mantissa == 0) return 0.0;
    const double v = static_cast<double>(mantissa) / kPow10[decimals];
    return negative ? -v : v;
}

DbfFile::DbfFile(std::filesystem::path path, int fd, OpenMode mode, bool writable)
    : path_(std::move(path)), fd_(fd), mode_(mode), writable_(writable) {
    struct stat st {};
    ::fstat(fd, &st);
    cache_ = std::make_unique<BlockCache>(fd, static_cast<std::uint64_t>(st.st_size));
}

DbfFile::~DbfFile() {
    // Best effort only: close() of the work area commits first and reports failures there.
    if (dirty_) {
        file::writeAt(fd_, buffer_.data(), recordLength_, recordOffset(recno_));
        changed_ = true;
    }
    if (changed_) {
        unsigned char head[8];
        std::memcpy(head, headerStamp_, 8);
        stampDate(head + 1);
        if (mode_ != OpenMode::Shared) file::encodeFixed32(head + 4, count_);
        file::writeAt(fd_, head, mode_ != OpenMode::Shared ? 8 : 4, 0);
        ::fdatasync(fd_);
    }
    ::close(fd_);  // releases every lock of this open
}

void DbfFile::fail(int genCode, const std::string& description, const std::string& op,
                   int osCode) const {
    io::fail(genCode, description, path_, op, osCode);
}

std::unique_ptr<DbfFile> DbfFile::open(const std::filesystem::path& given, OpenMode mode,
                                       bool* held) {
    const std::filesystem::path path = io::withDefaultExtension(given, ".DBF");
    if (held != nullptr) *held = false;
    bool writable = false;
    int fd = -1;
    for (int attempt = 0;; ++attempt) {
        fd = openAsAllowed(path.string(), mode != OpenMode::ReadOnly, 0, writable);
        if (fd < 0) {
            const int err = errno;
            io::fail(gencode::kOpen,
                     err == ENOENT   ? "Datei nicht gefunden"
                     : err == EINVAL ? "Keine Tabellendatei (Pipe oder Gerät)"
                                     : "Datei kann nicht geöffnet werden",
                     path, "DBUSEAREA", err);
        }
        // The open lock: shared openers read-lock byte 0, an exclusive opener write-locks it.
        const bool exclusive = mode == OpenMode::Exclusive && writable;
        if (!tryLockRange(fd, kOpenLockByte, 1, exclusive) && lockHeld()) {
            ::close(fd);
            if (held != nullptr) *held = true;
            return nullptr;
        }
        // A holder that rewrote the table (rewrite()) renamed a new file over the name after we
        // opened the old one: the lock we got is on a file nobody uses any more.
        struct stat opened {
        }, named{};
        if (attempt >= 10 || ::fstat(fd, &opened) != 0 || ::stat(path.c_str(), &named) != 0 ||
            (opened.st_dev == named.st_dev && opened.st_ino == named.st_ino))
            break;
        ::close(fd);
    }
    std::unique_ptr<DbfFile> dbf(new DbfFile(path, fd, mode, writable));
    dbf->readHeader();
    bool memo = false;
    for (const FieldInfo& f : dbf->fields_) memo = memo || f.type == 'M';
    if (memo) dbf->dbt_ = DbtFile::open(DbtFile::pathFor(path), writable);
    dbf->blankBuffer();
    return dbf;
}

void DbfFile::readHeader() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(gencode::kRead, "Datei nicht lesbar", "DBUSEAREA", errno);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    unsigned char head[32];
    if (size < 32 || file::readAt(fd_, head, 32, 0) != 32) {
        fail(gencode::kCorrupt, "Tabellenkopf unvollständig (Datei zu kurz)", "DBUSEAREA");
    }
    if (head[0] != 0x03 && head[0] != 0x83) {
        fail(gencode::kCorrupt, "Keine dBASE-III-Tabelle (unbekannte Versionskennung)",
             "DBUSEAREA");
    }
    headerLength_ = file::decodeFixed16(head + 8);
    recordLength_ = file::decodeFixed16(head + 10);
    // Header = 32 bytes, 32 per field, the 0x0D end byte, and some writers add one filler byte.
    if (headerLength_ < 32 + 32 + 1 || (headerLength_ - 33) % 32 > 1) {
        fail(gencode::kCorrupt, "Kopflänge passt nicht zu den Feldbeschreibungen", "DBUSEAREA");
    }
    if (size < headerLength_) {
        fail(gencode::kCorrupt, "Tabellenkopf unvollständig (Datei zu kurz)", "DBUSEAREA");
    }
    std::string header(headerLength_, '\0');
    if (file::readAt(fd_, header.data(), headerLength_, 0) != headerLength_) {
        fail(gencode::kRead, "Tabellenkopf nicht lesbar", "DBUSEAREA", errno);
    }
    const std::size_t n = (headerLength_ - 33) / 32;
    const auto* h = reinterpret_cast<const unsigned char*>(header.data());
    std::uint32_t offset = 1;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char* d = h + 32 + 32 * i;
        if (d[0] == kFieldEnd) {
            fail(gencode::kCorrupt, "Kopflänge passt nicht zur Feldanzahl", "DBUSEAREA");
        }
        FieldInfo f;
        const auto* nameEnd = static_cast<const unsigned char*>(std::memchr(d, 0, 11));
        f.name = io::upper(
            std::string(reinterpret_cast<const char*>(d), nameEnd != nullptr ? nameEnd - d : 11));
        const bool nameOk =
            !f.name.empty() && std::all_of(f.name.begin(), f.name.end(), [](char c) {
                return static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) < 0x7F;
            });
        if (!nameOk)
            fail(gencode::kCorrupt, "Ungültiger Feldname in Feld " + std::to_string(i + 1),
                 "DBUSEAREA");
        f.type = static_cast<char>(d[11]);
        f.width = d[16];
        f.dec = d[17];
        bool ok = true;
        switch (f.type) {
            case 'C':
                f.width += f.dec * 256;  // wide character fields keep the high byte in "decimals"
                f.dec = 0;
                ok = f.width >= 1;
                break;
            case 'F':
            case 'N':
                f.type = 'N';
                ok = f.width >= 1 && f.width <= kMaxNumericWidth && (f.dec == 0 || f.dec < f.width);
                break;
            case 'D':
                ok = f.width == 8 && f.dec == 0;
                break;
            case 'L':
                ok = f.width == 1 && f.dec == 0;
                break;
            case 'M':
                ok = f.width == 10 && f.dec == 0;
                break;
            default:
                fail(gencode::kCorrupt, "Ungültiger Feldtyp in Feld " + f.name, "DBUSEAREA");
        }
        if (!ok) fail(gencode::kCorrupt, "Ungültige Feldlänge in Feld " + f.name, "DBUSEAREA");
        f.offset = offset;
        offset += static_cast<std::uint32_t>(f.width);
        byName_.emplace(f.name, static_cast<int>(fields_.size()));
        fields_.push_back(std::move(f));
    }
    if (h[32 + 32 * n] != kFieldEnd) {
        fail(gencode::kCorrupt, "Kopflänge passt nicht zur Feldanzahl", "DBUSEAREA");
    }
    if (offset != recordLength_) {
        fail(gencode::kCorrupt, "Satzlänge passt nicht zur Summe der Feldlängen", "DBUSEAREA");
    }
    std::memcpy(headerStamp_, head, 8);
    const std::uint32_t headerCount = file::decodeFixed32(head + 4);
    count_ = countInFile(headerCount);
    if (count_ < headerCount && mode_ == OpenMode::Exclusive) {
        // Nobody else writes an exclusive table, so the shortfall is damage, not an append
        // under way. Ignore reads the records that are there.
        ErrorInfo info;
        info.subsystem = "DBFNTX";
        info.genCode = gencode::kCorrupt;
        info.description = "Satzanzahl im Tabellenkopf größer als die Datei (" +
                           std::to_string(headerCount) + " statt " + std::to_string(count_) + ")";
        info.filename = path_.string();
        info.operation = "DBUSEAREA";
        info.canIgnore = true;
        raiseError(info);
    }
}

std::uint32_t DbfFile::countInFile(std::uint32_t headerCount) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(gencode::kRead, "Datei nicht lesbar", "DBUSEAREA", errno);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t inFile = size > headerLength_ ? (size - headerLength_) / recordLength_ : 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(headerCount, inFile));
}

void DbfFile::refresh() {
    if (mode_ != OpenMode::Shared) return;
    unsigned char head[32];
    if (file::readAt(fd_, head, 32, 0) != 32) {
        fail(gencode::kCorrupt, "Tabellenkopf unvollständig (Datei zu kurz)", "DBREFRESH", errno);
    }
    const std::uint32_t headerCount = file::decodeFixed32(head + 4);
    // Unchanged header, and every record it counts was there last time: nothing to do.
    if (std::memcmp(head, headerStamp_, 8) == 0 && count_ == headerCount) return;
    if (file::decodeFixed16(head + 8) != headerLength_ ||
        file::decodeFixed16(head + 10) != recordLength_) {
        fail(gencode::kCorrupt, "Tabellenstruktur wurde während der Benutzung geändert",
             "DBREFRESH");
    }
    const std::uint32_t inFile = countInFile(headerCount);
    if (std::memcmp(head, headerStamp_, 8) != 0 || inFile != count_) cache_->clear();
    std::memcpy(headerStamp_, head, 8);
    count_ = inFile;
}

void DbfFile::forgetCached() {
    if (mode_ != OpenMode::Shared) return;
    flush();
    cache_->clear();
    if (recno_ != 0) load(recno_);
}

std::uint32_t DbfFile::recordCount() {
    refresh();
    return count_;
}

std::vector<FieldSpec> DbfFile::structure() const {
    std::vector<FieldSpec> out;
    for (const FieldInfo& f : fields_) out.push_back({f.name, f.type, f.width, f.dec});
    return out;
}

int DbfFile::fieldIndex(std::string_view name) const {
    std::string key = io::upper(name);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    const auto it = byName_.find(key);
    return it == byName_.end() ? -1 : it->second;
}

void DbfFile::blankBuffer() {
    buffer_.assign(recordLength_, ' ');
    rec_ = buffer_.data();
    recno_ = 0;
    dirty_ = false;
}

bool DbfFile::load(std::uint32_t recno, bool walking) {
    flush();
    if (recno > count_ && mode_ == OpenMode::Shared) refresh();
    if (recno == 0 || recno > count_) {
        blankBuffer();
        return false;
    }
    const std::uint64_t at = recordOffset(recno);
    if (const char* p = cache_->view(at, recordLength_, walking)) [[likely]] {
        rec_ = p;
        recno_ = recno;
        if (mode_ == OpenMode::Shared && *p != ' ' && *p != '*') [[unlikely]]
            readUnfinished();
        return true;
    }
    rec_ = buffer_.data();
    const std::int64_t got = cache_->read(at, buffer_.data(), recordLength_, walking);
    if (got < 0) fail(gencode::kRead, "Lesefehler", "DBGOTO", errno);
    if (static_cast<std::uint32_t>(got) < recordLength_) {
        // The file became shorter under us (another program packed it).
        cache_->clear();
        const std::uint32_t before = count_;
        count_ = countInFile(count_);
        if (count_ == before || mode_ != OpenMode::Shared) {
            fail(gencode::kCorrupt, "Datei kürzer als ihr Tabellenkopf angibt", "DBGOTO");
        }
        return load(recno, walking);
    }
    recno_ = recno;
    if (mode_ == OpenMode::Shared && *rec_ != ' ' && *rec_ != '*') [[unlikely]]
        readUnfinished();
    return true;
}

// A flag byte that is neither ' ' nor '*': another program appending grew the file and raised the
// count before it wrote the record (its bytes are a hole, the flag the old end mark). The cached
// block keeps those bytes after the record is written, and the header need not change again, so
// such a record is read from the file each time until it is whole (or for good, when damaged).
void DbfFile::readUnfinished() {
    const std::uint64_t at = recordOffset(recno_);
    if (file::readAt(fd_, buffer_.data(), recordLength_, at) != std::int64_t{recordLength_}) return;
    rec_ = buffer_.data();
    cache_->written(at, buffer_.data(), recordLength_);
}

std::string_view DbfFile::raw(int field) const {
    const FieldInfo& f = fields_[static_cast<std::size_t>(field)];
    return std::string_view(rec_ + f.offset, static_cast<std::size_t>(f.width));
}

Value DbfFile::decode(const FieldInfo& f, const char* record) {
    const char* p = record + f.offset;
    const auto w = static_cast<std::size_t>(f.width);
    switch (f.type) {
        case 'C':
            return Value(std::string(p, w));
        case 'N':
            return Value(numericField(p, w));
        case 'D':
            return Value(Date::fromDtos(std::string_view(p, w)));
        case 'L':
            return Value(*p == 'T' || *p == 't' || *p == 'Y' || *p == 'y');
        case 'M':
            return Value(static_cast<double>(parseBlock(std::string_view(p, w))));
        default:
            return Value();
    }
}

Value DbfFile::memo(int field) const {
    const std::uint32_t block = parseBlock(raw(field));
    return Value(dbt_ ? dbt_->read(block) : std::string());
}

char* DbfFile::ownRecord() {
    if (rec_ != buffer_.data()) {
        std::memcpy(buffer_.data(), rec_, recordLength_);
        rec_ = buffer_.data();
    }
    return buffer_.data();
}

void DbfFile::requireWritable(const char* op) const {
    if (!writable_) fail(gencode::kWrite, "Datei ist schreibgeschützt geöffnet", op);
}

void DbfFile::requireExclusive(const char* op) const {
    requireWritable(op);
    if (mode_ != OpenMode::Exclusive) fail(gencode::kLock, "Datei ist nicht exklusiv geöffnet", op);
}

void DbfFile::put(int field, const Value& value) {
    const FieldInfo& f = fields_[static_cast<std::size_t>(field)];
    requireWritable("FIELDPUT");
    if (recno_ == 0) return;  // writes at end of file go nowhere, as in the runtime
    const auto typeError = [&] {
        fail(gencode::kArgument, "Datentyp passt nicht zum Feld " + f.name, "FIELDPUT");
    };
    char* p = ownRecord() + f.offset;
    const auto w = static_cast<std::size_t>(f.width);
    switch (f.type) {
        case 'C': {
            if (!value.isText()) typeError();
            const std::string& t = value.text();
            const std::size_t n = std::min(w, t.size());
            std::memcpy(p, t.data(), n);
            std::memset(p + n, ' ', w - n);
            break;
        }
        case 'N': {
            if (!value.isNumber()) typeError();
            // Rounded half away from zero on the decimal value, as STR() does.
            const std::optional<std::string> t = formatFixed(value.number(), f.width, f.dec);
            if (!t) {
                fail(gencode::kArgument, "Zahl passt nicht in die Feldbreite von " + f.name,
                     "FIELDPUT");
            }
            std::memcpy(p, t->data(), w);
            break;
        }
        case 'D': {
            if (!value.isDate()) typeError();
            std::memcpy(p, DTOS(value.date()).data(), 8);
            break;
        }
        case 'L':
            if (!value.isLogical()) typeError();
            *p = value.logical() ? 'T' : 'F';
            break;
        case 'M': {
            if (!value.isText()) typeError();
            const std::uint32_t block = dbt_->write(value.text(), parseBlock(raw(field)));
            char buf[16];
            if (block == 0) {
                std::memset(p, ' ', 10);
            } else {
                std::snprintf(buf, sizeof buf, "%10u", block);
                std::memcpy(p, buf, 10);
            }
            break;
        }
        default:
            typeError();
    }
    dirty_ = true;
}

void DbfFile::setDeleted(bool on) {
    requireWritable("DBDELETE");
    if (recno_ == 0) return;
    ownRecord()[0] = on ? '*' : ' ';
    dirty_ = true;
}

void DbfFile::writeRecord() {
    const std::uint64_t at = recordOffset(recno_);
    if (!file::writeAt(fd_, buffer_.data(), recordLength_, at)) {
        fail(gencode::kWrite, "Schreibfehler", "DBCOMMIT", errno);
    }
    cache_->written(at, buffer_.data(), recordLength_);
    dirty_ = false;
    if (!changed_) writeHeader(false);
}

void DbfFile::writeHeader(bool withCount) {
    unsigned char head[8];
    std::memcpy(head, headerStamp_, 8);
    stampDate(head + 1);
    if (withCount) file::encodeFixed32(head + 4, count_);
    const std::size_t n = withCount ? 8 : 4;
    if (!file::writeAt(fd_, head, n, 0))
        fail(gencode::kWrite, "Schreibfehler im Tabellenkopf", "DBCOMMIT", errno);
    cache_->written(0, reinterpret_cast<const char*>(head), n);
    std::memcpy(headerStamp_, head, n);
    changed_ = true;
}

std::uint32_t DbfFile::appendRaw(std::string_view record) {
    flush();
    requireWritable("DBAPPEND");
    refresh();
    if (count_ == 0xFFFFFFFEu) fail(gencode::kWrite, "Tabelle voll", "DBAPPEND");
    const std::uint32_t recno = count_ + 1;
    std::string image(record);
    image.push_back(kEofMark);
    const std::uint64_t at = recordOffset(recno);
    if (!file::writeAt(fd_, image.data(), image.size(), at)) {
        fail(gencode::kWrite, "Schreibfehler", "DBAPPEND", errno);
    }
    cache_->written(at, image.data(), image.size());
    count_ = recno;
    writeHeader(true);
    buffer_.assign(record);
    rec_ = buffer_.data();
    recno_ = recno;
    dirty_ = false;
    return recno;
}

std::uint32_t DbfFile::append() { return appendRaw(std::string(recordLength_, ' ')); }

void DbfFile::pack() {
    requireExclusive("DBPACK");
    flush();
    // In place, as the runtime does it: the open (and its locks) must stay on this file.
    std::string rec(recordLength_, ' ');
    std::uint32_t kept = 0;
    for (std::uint32_t r = 1; r <= count_; ++r) {
        if (cache_->read(recordOffset(r), rec.data(), recordLength_) != recordLength_) {
            fail(gencode::kRead, "Lesefehler", "DBPACK", errno);
        }
        if (rec[0] == '*') continue;
        ++kept;
        if (kept != r) {
            if (!file::writeAt(fd_, rec.data(), recordLength_, recordOffset(kept))) {
                fail(gencode::kWrite, "Schreibfehler", "DBPACK", errno);
            }
            cache_->written(recordOffset(kept), rec.data(), recordLength_);
        }
    }
    count_ = kept;
    writeHeader(true);
    const std::uint64_t end = headerLength_ + static_cast<std::uint64_t>(kept) * recordLength_;
    if (::ftruncate(fd_, static_cast<off_t>(end)) != 0 || !file::writeAt(fd_, &kEofMark, 1, end)) {
        fail(gencode::kWrite, "Schreibfehler", "DBPACK", errno);
    }
    cache_->clear();
    blankBuffer();
    ::fdatasync(fd_);
}

void DbfFile::rewrite(const std::function<bool(std::string&)>& next) {
    constexpr const char* kOp = "DBREWRITE";
    requireExclusive(kOp);
    flush();
    const auto writeFailure = [&](int err) {
        io::fail(gencode::kWrite, "Schreibfehler", path_, kOp, err,
                 "Die Tabelle blieb unverändert.");
    };
    std::string header(headerLength_, '\0');
    if (file::readAt(fd_, header.data(), headerLength_, 0) != std::int64_t{headerLength_})
        fail(gencode::kRead, "Tabellenkopf nicht lesbar", kOp, errno);

    // Under a symbolic link (a registry that several working folders share) the table is the
    // file the link names: it is written anew in its own folder and the link stays, so every
    // folder keeps seeing one table. The link is followed to the file this open holds, or not
    // at all.
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(path_, ec);
    struct stat named {
    }, opened{};
    if (ec || ::stat(target.c_str(), &named) != 0 || ::fstat(fd_, &opened) != 0 ||
        named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
        fail(gencode::kWrite, "Tabellendatei wurde inzwischen umbenannt oder ersetzt", kOp);

    file::TempFile tmp;  // removed again unless it takes the old file's place
    if (const int err = tmp.create(target.string())) writeFailure(err);
    // Our own descriptor of the new file: it keeps the open lock when the temporary one is
    // closed, so the lock is there before the name is.
    struct Fd {
        int fd = -1;
        ~Fd() {
            if (fd >= 0) ::close(fd);
        }
    } fresh{::fcntl(tmp.fd(), F_DUPFD_CLOEXEC, 0)};
    if (fresh.fd < 0) writeFailure(errno);
    if (!tryLockRange(fresh.fd, kOpenLockByte, 1, true))
        fail(gencode::kLock, "Neue Tabellendatei nicht sperrbar", kOp, errno);

    std::uint64_t at = headerLength_;
    std::uint32_t count = 0;
    std::string out;
    std::string rec;
    const auto put = [&](bool last) {
        if (!last && out.size() < 64 * 1024) return;
        if (!file::writeAt(fresh.fd, out.data(), out.size(), at)) writeFailure(errno);
        at += out.size();
        out.clear();
    };
    while (next(rec)) {
        if (rec.size() != recordLength_)
            fail(gencode::kArgument, "Satzlänge passt nicht zur Tabelle", kOp);
        if (count == 0xFFFFFFFEu) fail(gencode::kWrite, "Tabelle voll", kOp);
        out += rec;
        ++count;
        put(false);
    }
    out.push_back(kEofMark);
    put(true);
    auto* head = reinterpret_cast<unsigned char*>(header.data());
    stampDate(head + 1);
    file::encodeFixed32(head + 4, count);
    if (!file::writeAt(fresh.fd, header.data(), header.size(), 0)) writeFailure(errno);
    if (const int err = tmp.commit()) writeFailure(err);

    // The new file is the table now; the old one's descriptor goes, and with it its locks.
    ::close(fd_);
    fd_ = std::exchange(fresh.fd, -1);
    cache_ = std::make_unique<BlockCache>(fd_, at);
    std::memcpy(headerStamp_, head, 8);
    count_ = count;
    changed_ = false;
    fileLocked_ = false;
    lockedRecords_.clear();
    blankBuffer();
}

void DbfFile::zap() {
    requireExclusive("DBZAP");
    dirty_ = false;
    count_ = 0;
    writeHeader(true);
    if (::ftruncate(fd_, headerLength_) != 0 || !file::writeAt(fd_, &kEofMark, 1, headerLength_)) {
        fail(gencode::kWrite, "Schreibfehler", "DBZAP", errno);
    }
    if (dbt_) dbt_->zap();
    cache_->clear();
    blankBuffer();
    ::fdatasync(fd_);
}

void DbfFile::commit() {
    flush();
    if (!changed_) return;
    writeHeader(mode_ != OpenMode::Shared);
    if (::fdatasync(fd_) != 0) fail(gencode::kWrite, "Schreibfehler", "DBCOMMIT", errno);
    if (dbt_) dbt_->sync();
    changed_ = false;
}

bool DbfFile::recordLocked(std::uint32_t recno) const {
    return fileLocked_ ||
           std::find(lockedRecords_.begin(), lockedRecords_.end(), recno) != lockedRecords_.end();
}

bool DbfFile::lockRecord(std::uint32_t recno) {
    if (recno == 0) return false;
    if (recordLocked(recno)) return true;
    if (!tryLockRange(fd_, recordLockByte(recno), 1, writable_)) return false;
    lockedRecords_.push_back(recno);
    if (mode_ == OpenMode::Shared && recno == recno_ && !dirty_) {
        cache_->clear();  // the holder before us may have changed it
        load(recno);
    }
    return true;
}

void DbfFile::unlockRecord(std::uint32_t recno) {
    const auto it = std::find(lockedRecords_.begin(), lockedRecords_.end(), recno);
    if (it == lockedRecords_.end()) return;
    flush();
    unlockRange(fd_, recordLockByte(recno), 1);
    lockedRecords_.erase(it);
}

bool DbfFile::lockFile() {
    if (fileLocked_) return true;
    if (!tryLockRange(fd_, kFileLockStart, kFileLockLength, writable_)) return false;
    fileLocked_ = true;
    lockedRecords_.clear();  // covered by the file lock
    if (mode_ == OpenMode::Shared) {
        cache_->clear();
        refresh();
        if (recno_ != 0 && !dirty_) load(recno_);
    }
    return true;
}

void DbfFile::unlockAll() {
    flush();
    if (!fileLocked_ && lockedRecords_.empty()) return;
    unlockRange(fd_, kLockOffset, kFileLockLength + 1);
    fileLocked_ = false;
    lockedRecords_.clear();
}

namespace {

// The open lock of a table file about to be replaced, held as an exclusive open holds it: while
// it is held nobody can open the file, and getting it shows that nobody has it open (this
// process's other opens included, since the locks belong to each open). Renaming a new file over
// one that is open would leave its holder writing into a file without a name.
class ReplaceClaim {
  public:
    explicit ReplaceClaim(const std::filesystem::path& path) {
        for (;;) {
            // No file there, or a link (the rename replaces the link, not what it points to).
            if (!open(path)) return;
            // A file system without locks keeps nobody out, as at the opening.
            const bool free = writable_ ? tryLockRange(fd_, kOpenLockByte, 1, true) || !lockHeld()
                                        : rangeFree(fd_, 0, kFileLockStart + kFileLockLength);
            if (free) return;
            ::close(fd_);
            fd_ = -1;
            ErrorInfo info;
            info.subsystem = "DBFNTX";
            info.genCode = gencode::kLock;
            info.description = "Datei wird von einem anderen Programm benutzt";
            info.filename = path.string();
            info.operation = "DBCREATE";
            info.canRetry = true;
            raiseError(info);  // returns only for Retry
        }
    }
    ~ReplaceClaim() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReplaceClaim(const ReplaceClaim&) = delete;
    ReplaceClaim& operator=(const ReplaceClaim&) = delete;

  private:
    bool open(const std::filesystem::path& path) {
        fd_ = openAsAllowed(path.string(), true, O_NOFOLLOW, writable_);
        return fd_ >= 0;
    }

    int fd_ = -1;
    bool writable_ = true;
};

}  // namespace

void DbfFile::create(const std::filesystem::path& given, const std::vector<FieldSpec>& fields) {
    // Both files are written whole beside their names before they take them.
    static const std::string kNotCreated =
        "Die Tabelle wurde nicht angelegt; eine Datei, die schon so hieß, blieb unverändert.";
    const std::filesystem::path path = io::withDefaultExtension(given, ".DBF");
    const auto bad = [&](const std::string& what) {
        io::fail(gencode::kCreate, what, path, "DBCREATE");
    };
    if (fields.empty() || fields.size() > kMaxFields) bad("Ungültige Feldanzahl");
    std::vector<FieldInfo> infos;
    std::uint32_t recordLength = 1;
    bool memo = false;
    for (const FieldSpec& s : fields) {
        FieldInfo f{io::upper(s.name), static_cast<char>(io::upper(std::string(1, s.type))[0]),
                    s.width, s.dec, recordLength};
        const bool nameOk = !f.name.empty() && f.name.size() <= 10 &&
                            !(f.name[0] >= '0' && f.name[0] <= '9') &&
                            std::all_of(f.name.begin(), f.name.end(), [](char c) {
                                return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
                            });
        if (!nameOk) bad("Ungültiger Feldname: " + s.name);
        for (const FieldInfo& o : infos) {
            if (o.name == f.name) bad("Feldname doppelt: " + s.name);
        }
        bool ok = true;
        switch (f.type) {
            case 'C':
                f.dec = 0;
                ok = f.width >= 1 && f.width <= 65535;
                break;
            case 'N':
                ok = f.width >= 1 && f.width <= kMaxNumericWidth && f.dec >= 0 &&
                     (f.dec == 0 || f.dec <= f.width - 2);
                break;
            case 'D':
                f.width = 8, f.dec = 0;
                break;
            case 'L':
                f.width = 1, f.dec = 0;
                break;
            case 'M':
                f.width = 10, f.dec = 0;
                memo = true;
                break;
            default:
                bad("Ungültiger Feldtyp bei Feld " + s.name);
        }
        if (!ok) bad("Ungültige Feldlänge bei Feld " + s.name);
        recordLength += static_cast<std::uint32_t>(f.width);
        if (recordLength > 65535) bad("Satzlänge zu groß");
        infos.push_back(f);
    }
    const std::size_t headerLength = 32 + 32 * infos.size() + 1;
    std::string image(headerLength + 1, '\0');
    auto* h = reinterpret_cast<unsigned char*>(image.data());
    h[0] = memo ? 0x83 : 0x03;
    stampDate(h + 1);
    file::encodeFixed16(h + 8, static_cast<std::uint16_t>(headerLength));
    file::encodeFixed16(h + 10, static_cast<std::uint16_t>(recordLength));
    for (std::size_t i = 0; i < infos.size(); ++i) {
        unsigned char* d = h + 32 + 32 * i;
        std::memcpy(d, infos[i].name.data(), infos[i].name.size());
        d[11] = static_cast<unsigned char>(infos[i].type);
        d[16] = static_cast<unsigned char>(infos[i].width & 0xFF);
        d[17] =
            static_cast<unsigned char>(infos[i].type == 'C' ? infos[i].width >> 8 : infos[i].dec);
    }
    h[headerLength - 1] = kFieldEnd;
    h[headerLength] = static_cast<unsigned char>(kEofMark);
    const ReplaceClaim claim(path);
    if (memo) {
        if (const int err =
                file::writeFileAtomic(DbtFile::pathFor(path).string(), DbtFile::emptyImage())) {
            io::fail(gencode::kCreate, "Memodatei kann nicht angelegt werden", path, "DBCREATE",
                     err, kNotCreated);
        }
    }
    if (const int err = file::writeFileAtomic(path.string(), image)) {
        io::fail(gencode::kCreate, "Datei kann nicht angelegt werden", path, "DBCREATE", err,
                 kNotCreated);
    }
}

}  // namespace plat::table
