#include "platform/table/ntx.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/error/error.h"
#include "platform/file/file.h"
#include "platform/table/ntxbuild.h"
#include "platform/table/ntximpl.h"
#include "platform/value/runtime.h"

// The public face of an index file: each call runs its part of the reader or the writer under
// the guard (ntximpl.h says which file does what).
namespace plat::table {

using namespace ntx;

std::string ntxNumericKey(double value, int width, int dec) {
    // Leading blanks become '0'. A negative number loses its sign ('-' becomes '0' as well) and
    // every digit d becomes the byte 92 - d ('0' -> ',', '9' -> '#'), which sorts below every
    // plain digit and in reverse order, so memcmp order is numeric order. The decimal point stays.
    // The same rounding as the field's stored text, so a seek builds the key the record got.
    if (width <= 0) return {};
    std::optional<std::string> text = formatFixed(value, width, dec);
    if (!text) return std::string(static_cast<std::size_t>(width), '*');
    std::string& s = *text;
    bool negative = false;
    for (char& c : s) {
        if (c == ' ') {
            c = '0';
        } else if (c == '-') {
            c = '0';
            negative = true;
        }
    }
    if (negative) {
        for (char& c : s)
            if (c >= '0' && c <= '9') c = static_cast<char>(92 - c);
    }
    return s;
}

NtxFile::NtxFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

NtxFile::~NtxFile() {
    try {
        impl_->flushAll();
    } catch (...) {
        // A destructor must not throw; flush() reports write failures to callers that care.
    }
}

std::unique_ptr<NtxFile> NtxFile::open(const std::filesystem::path& path, Mode mode) {
    for (;;) {
        int fd = file::openRegular(path.string(), mode == Mode::ReadOnly ? O_RDONLY : O_RDWR);
        if (fd < 0 && errno == EMLINK) {
            // An index with other names cannot be kept in place: read only, like a table file
            // that may not be written.
            mode = Mode::ReadOnly;
            fd = file::openRegular(path.string(), O_RDONLY);
        }
        if (fd < 0) {
            const int err = errno;
            if (reportError(path, gencode::kOpen, err, "", "ORDLISTADD", true) ==
                ErrorAction::Retry)
                continue;
            return nullptr;
        }
        auto impl = std::make_unique<Impl>(path, mode, fd);
        Impl* p = impl.get();
        // The root page must be readable and sound before anyone relies on the file.
        const bool ok = p->guarded("ORDLISTADD", [p](bool again) {
            if (!again) {
                p->loadHeader();
                p->settle();
            }
            p->page(p->hdr_.root);
        });
        if (!ok) return nullptr;
        return std::unique_ptr<NtxFile>(new NtxFile(std::move(impl)));
    }
}

std::unique_ptr<NtxFile> NtxFile::create(
    const std::filesystem::path& path, const NtxSpec& spec,
    const std::function<bool(std::string& key, std::uint32_t& recno)>& next) {
    auto fail = [&](int gen, int err, const std::string& detail) {
        reportError(path, gen, err, detail, "ORDCREATE", false);
        return std::unique_ptr<NtxFile>();
    };
    if (spec.keySize < 1 || spec.keySize > 256 || spec.keyDec < 0 || spec.keyDec > spec.keySize)
        return fail(gencode::kArgument, 0, "Schlüssellänge " + std::to_string(spec.keySize));
    if (spec.keyExpr.size() > 255) return fail(gencode::kArgument, 0, "Schlüsselausdruck zu lang");
    try {
        buildIndexFile(path, spec, next);
    } catch (const IoFailure& e) {
        return fail(e.gen, e.err, e.detail);
    }
    auto file = open(path, Mode::Exclusive);
    if (file) file->impl_->spec_.keyType = spec.keyType == 0 ? 'C' : spec.keyType;
    return file;
}

const NtxSpec& NtxFile::spec() const { return impl_->spec_; }
const std::filesystem::path& NtxFile::path() const { return impl_->path_; }
bool NtxFile::writable() const { return impl_->mode_ != Mode::ReadOnly; }

bool NtxFile::seek(std::string_view key, bool soft) {
    bool found = false;
    impl_->guarded("DBSEEK", [&](bool) {
        impl_->refresh();
        const std::string_view k = key.substr(0, impl_->hdr_.keySize);
        found = impl_->lowerBound(k, Tie::Key, 0) &&
                std::memcmp(impl_->curKey().data(), k.data(), k.size()) == 0;
        if (!found && !soft) impl_->setEof();
    });
    return found;
}

bool NtxFile::gotoEntry(std::string_view key, std::uint32_t recno) {
    bool found = false;
    impl_->guarded("DBGOTO", [&](bool) {
        impl_->refresh();
        found = impl_->findEntry(key, recno);
        if (!found) impl_->setEof();
    });
    return found;
}

void NtxFile::goTop() {
    impl_->guarded("DBGOTOP", [&](bool) {
        impl_->refresh();
        impl_->top();
        if (impl_->eof_) impl_->bof_ = true;
    });
}

void NtxFile::goBottom() {
    impl_->guarded("DBGOBOTTOM", [&](bool) {
        impl_->refresh();
        impl_->bottom();
        if (impl_->eof_) impl_->bof_ = true;
    });
}

bool NtxFile::stepInLeaf(std::uint64_t seen, std::uint32_t& recno) {
    if (impl_->generation_ != seen || !impl_->stepInLeaf()) return false;
    recno = impl_->curRec_;
    return true;
}

std::int64_t NtxFile::skip(std::int64_t n) {
    if (n == 1 && impl_->stepInLeaf()) return 1;
    std::int64_t moved = 0;
    impl_->guarded("DBSKIP", [&](bool again) {
        // Started over after a change, back on the last entry reached. When it went, the cursor
        // now stands on the entry after it, which is the next step forward.
        if (again && impl_->saved_.on && !impl_->saved_.found && n > 0) {
            if (impl_->eof_) return;
            ++moved;
        }
        if (n > 0) {
            impl_->bof_ = false;
            while (moved < n && impl_->next()) ++moved;
        } else if (n < 0) {
            impl_->bof_ = false;
            while (moved > n && impl_->prev()) --moved;
        }
    });
    return moved;
}

std::uint64_t NtxFile::generation() const { return impl_->generation_; }
bool NtxFile::eof() const { return impl_->eof_; }
bool NtxFile::bof() const { return impl_->bof_; }
std::uint32_t NtxFile::recno() const { return impl_->eof_ ? 0 : impl_->curRec_; }
std::string_view NtxFile::key() const { return impl_->eof_ ? std::string_view() : impl_->curKey(); }

std::uint32_t NtxFile::keyNo() const {
    if (impl_->eof_) return 0;
    std::uint32_t no = 0;
    impl_->guarded("ORDKEYNO", [&](bool) { no = impl_->eof_ ? 0 : impl_->position(); });
    return no;
}

std::uint32_t NtxFile::keyCount() const {
    std::uint32_t count = 0;
    impl_->guarded("ORDKEYCOUNT", [&](bool) {
        impl_->refresh();
        count = impl_->total();
    });
    return count;
}

void NtxFile::insert(std::string_view key, std::uint32_t recno) {
    impl_->guarded("ORDKEYADD", [&](bool) {
        impl_->requireWritable();
        impl_->refresh();
        impl_->insertEntry(key, recno);
    });
}

bool NtxFile::remove(std::string_view key, std::uint32_t recno) {
    bool removed = false;
    impl_->guarded("ORDKEYDEL", [&](bool) {
        impl_->requireWritable();
        impl_->refresh();
        removed = impl_->removeEntry(key, recno);
    });
    return removed;
}

void NtxFile::flush() {
    impl_->guarded("DBCOMMIT", [&](bool) { impl_->flushAll(); });
}

}  // namespace plat::table
