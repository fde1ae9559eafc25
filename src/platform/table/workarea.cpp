/*
 * Keeps one open table per work area, with the table's index orders and a record cursor (recno_,
 * eof_, bof_, found_) that moves either in physical record order or along the active order's index
 * file. Every move first calls flushRecord, then positions the index, then loads the record
 * through fromIndex or loadRecord, which set the cursor flags. A field write calls beginChange,
 * which records each order's key before the change; flushChanges later writes the record and
 * compares the new keys with those, so every index is updated. Workspace owns a fixed set of areas
 * numbered from 1, tracks the selected one and finds areas by alias; workspace() returns one
 * shared instance.
 */
#include "platform/table/workarea.h"

#include <algorithm>
#include <cstring>

#include "platform/error/error.h"
#include "platform/table/dbfio.h"
#include "platform/table/ntx.h"
#include "platform/value/runtime.h"

namespace plat::table {

// One index order of an area: its open file, its parsed key expression and the index generation
// last seen by fromIndex; path and spec are only filled by rebuildOrders.
struct WorkArea::Order {
    std::unique_ptr<NtxFile> ntx;  // null when the file could not be built anew (rebuildOrders)
    std::optional<KeyExpr> expr;   // parsed when first needed
    std::uint64_t generation = 0;  // the index's changes seen so far
    // What the file is built on, kept by rebuildOrders for the time it has no file.
    std::filesystem::path path{};
    NtxSpec spec{};

    // The order's file; without one a call on the order is an error naming the file, until the
    // next rebuild builds it.
    NtxFile& file(const char* op) {
        if (!ntx) [[unlikely]] {
            io::fail(gencode::kCreate,
                     "Index nicht verfügbar: die Indexdatei konnte nicht erstellt werden", path,
                     op);
        }
        return *ntx;
    }
    // Without a file these fall back to what rebuildOrders saved, so an order that failed to build
    // still reports its key and file name.
    const NtxSpec& keySpec() const { return ntx ? ntx->spec() : spec; }
    const std::filesystem::path& filePath() const { return ntx ? ntx->path() : path; }
};

namespace {

// An index opens in its table's mode, except that a table that is not writable always gets a
// read-only index.
NtxFile::Mode ntxMode(const DbfFile& t) {
    if (!t.writable()) return NtxFile::Mode::ReadOnly;
    switch (t.mode()) {
        case OpenMode::Exclusive:
            return NtxFile::Mode::Exclusive;
        case OpenMode::Shared:
            return NtxFile::Mode::Shared;
        case OpenMode::ReadOnly:
            break;
    }
    return NtxFile::Mode::ReadOnly;
}

// Uppercases, then strips spaces at both ends, so " cust " becomes "CUST"; other whitespace is
// kept.
std::string trimmedUpper(std::string_view s) {
    std::string out = io::upper(s);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    while (!out.empty() && out.front() == ' ') out.erase(out.begin());
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// WorkArea

WorkArea::WorkArea(Workspace& owner, int number) : owner_(owner), number_(number) {}

WorkArea::~WorkArea() {
    try {
        close();
    } catch (...) {  // already reported through the error path; a destructor must not throw
    }
}

// Errors carry the open table's path, or an empty path when the area is unused.
void WorkArea::fail(int genCode, const std::string& description, const std::string& op) const {
    io::fail(genCode, description, table_ ? table_->path() : std::filesystem::path(), op);
}

void WorkArea::notUsed(const char* op) const {
    io::fail(gencode::kArgument, "Arbeitsbereich " + std::to_string(number_) + " nicht belegt", {},
             op);
}

// Workspace::use closes the area before calling this, so goTop here moves in physical order to
// record 1, or to end of file on an empty table.
void WorkArea::open(std::unique_ptr<DbfFile> table, std::string alias) {
    table_ = std::move(table);
    alias_ = std::move(alias);
    goTop();
}

void WorkArea::close() {
    if (!table_) return;
    // Whatever fails, the area ends up closed; the first failure is reported afterwards.
    std::exception_ptr first;
    try {
        commit();
    } catch (...) {
        first = std::current_exception();
    }
    // commit has already flushed each index; the orders go before the table their keys are read
    // from.
    orders_.clear();
    table_.reset();
    alias_.clear();
    active_ = 0;
    recno_ = 0;
    eof_ = bof_ = true;
    found_ = synced_ = changing_ = appended_ = false;
    if (first) std::rethrow_exception(first);
}

// Parses the key on first use and caches it in the order; the length check runs on every call, so
// an expression 10 wide over a file whose keys are 12 wide is reported as corrupt instead of
// writing keys of the wrong size.
const KeyExpr& WorkArea::keyOf(Order& order, const char* op) {
    if (!order.expr) {
        order.expr = KeyExpr::parse(order.keySpec().keyExpr, *table_, alias_, foreignCheck(),
                                    order.filePath(), op);
    }
    if (order.expr->size() != order.keySpec().keySize) {
        io::fail(gencode::kCorrupt, "Schlüssellänge passt nicht zum Indexausdruck",
                 order.filePath(), op);
    }
    return *order.expr;
}

// Why an index file cannot be an order of this table ("" when it can). Its keys must be what its
// expression yields here: an index of another table would be walked in an order that is not this
// table's key. A form the parser does not know is still read (never written), when every field it
// names is here.
std::string WorkArea::misfit(Order& order, std::string_view expectedKey) {
    NtxFile& x = *order.ntx;
    const NtxSpec& spec = x.spec();
    // tryParse gives an empty result instead of an error, which leads to the field-by-field check
    // below.
    order.expr = KeyExpr::tryParse(spec.keyExpr, *table_, alias_, foreignCheck());
    if (!expectedKey.empty()) {
        // The caller knows which key this file has to hold: another index of the same table, or
        // a date index of another table, would be walked as if it were this one.
        const auto expected = KeyExpr::tryParse(expectedKey, *table_, alias_, foreignCheck());
        if (!order.expr || !expected || !order.expr->sameKey(*expected))
            return "Schlüssel " + spec.keyExpr + " statt " + std::string(expectedKey);
    }
    if (!order.expr) {
        const KeyExpr::ForeignAlias foreign = foreignCheck();
        for (const KeyExpr::FieldRef& ref : KeyExpr::references(spec.keyExpr)) {
            // FIELD, _FIELD and the area's own alias all mean this table; any other alias open in
            // some other area makes the key depend on a foreign table.
            if (!ref.alias.empty() && ref.alias != "FIELD" && ref.alias != "_FIELD" &&
                ref.alias != alias_ && foreign(ref.alias))
                return "Schlüssel bezieht sich auf " + ref.alias;
            if (table_->fieldIndex(ref.field) < 0)
                return "Feld " + ref.field + " des Schlüssels " + spec.keyExpr + " fehlt";
        }
        return {};
    }
    const KeyExpr& e = *order.expr;
    if (e.size() != spec.keySize) {
        return "Schlüssellänge " + std::to_string(spec.keySize) + " statt " +
               std::to_string(e.size()) + " für " + spec.keyExpr;
    }
    // Only numeric keys have decimals; every other type must store 0 in the file.
    const int dec = e.type() == 'N' ? e.dec() : 0;
    bool typeOk = spec.keyDec == dec;
    if (typeOk) {
        // Only the first entry is checked against the expression's type; an empty index passes.
        // This moves the index cursor, which setIndex resets with its closing goTop.
        x.goTop();
        typeOk = x.eof() || e.fits(*table_, x.key());
    }
    if (!typeOk) return "Schlüsseltyp passt nicht zu " + spec.keyExpr;
    return {};
}

// The closure holds a pointer to the owning Workspace and this area's number: an alias counts as
// foreign when it is open (areaOf gives non-zero) in an area other than this one.
KeyExpr::ForeignAlias WorkArea::foreignCheck() const {
    const Workspace* ws = &owner_;
    const int self = number_;
    return [ws, self](const std::string& a) {
        const int n = ws->areaOf(a);
        return n != 0 && n != self;
    };
}

// Requires active_ >= 1; active_ 2 selects orders_[1].
NtxFile& WorkArea::ntx(const char* op) {
    return orders_[static_cast<std::size_t>(active_ - 1)].file(op);
}

// Old keys are taken once, before the first write to a record: a record already in change keeps
// its first snapshot, an appended record has no old entry, and without orders there is nothing to
// keep. oldKeys_[i] belongs to orders_[i].
void WorkArea::beginChange() {
    if (changing_ || appended_ || orders_.empty()) {
        changing_ = true;
        return;
    }
    oldKeys_.clear();
    for (Order& o : orders_) oldKeys_.push_back(keyOf(o, "FIELDPUT").evaluate(*table_));
    changing_ = true;
}

void WorkArea::flushChanges() {
    if (!table_) return;
    table_->flush();
    // loaded() of 0 means no record is in the buffer, so there are no keys to compute.
    if (!orders_.empty() && table_->loaded() != 0) {
        std::string key;
        for (std::size_t i = 0; i < orders_.size(); ++i) {
            Order& o = orders_[i];
            keyOf(o, "DBCOMMIT").evaluate(*table_, key);
            // New record: only inserts. Changed key: the old entry is removed and the new one
            // inserted. Equal key: the index is left alone.
            if (appended_) {
                o.file("DBCOMMIT").insert(key, recno_);
            } else if (key != oldKeys_[i]) {
                o.file("DBCOMMIT").remove(oldKeys_[i], recno_);
                // o.file() on the line before has already checked that this order has a file.
                o.ntx->insert(key, recno_);
            } else {
                continue;
            }
            // The active order's entry moved, so the next indexed step must find the record again
            // through sync.
            if (static_cast<int>(i) + 1 == active_) synced_ = false;
        }
    }
    // Cleared even when no index needed updating, so the next beginChange takes fresh keys.
    changing_ = appended_ = false;
}

void WorkArea::loadRecord(std::uint32_t recno, bool walking) {
    flushRecord();
    if (table_->load(recno, walking)) {
        recno_ = recno;
        eof_ = false;
    } else {
        // A record number the table cannot load, such as 0 or past the end, leaves the cursor at
        // end of file.
        setEof();
    }
}

void WorkArea::setEof() {
    flushRecord();
    table_->load(0);
    // End of file sits one past the last known record: with 120 records recno_ becomes 121.
    recno_ = table_->knownCount() + 1;
    eof_ = true;
    synced_ = false;
}

// Loads the record under the index cursor; synced_ is true afterwards because cursor and record
// agree.
void WorkArea::fromIndex(bool walking) {
    NtxFile& x = ntx("DBSKIP");
    if (x.eof()) {
        setEof();
        return;
    }
    Order& o = orders_[static_cast<std::size_t>(active_ - 1)];
    // Each order keeps the last generation it saw, so the cached records are dropped only when the
    // index has changed since.
    if (x.generation() != o.generation) [[unlikely]] {
        // Another writer changed the index: records it wrote may sit stale in our blocks.
        o.generation = x.generation();
        table_->forgetCached();
    }
    const std::uint32_t r = x.recno();
    // An index entry naming a record the table cannot load is reported as corrupt, not treated as
    // end of file.
    if (!table_->load(r, walking)) {
        io::fail(gencode::kCorrupt, "Index verweist auf fehlenden Datensatz " + std::to_string(r),
                 x.path(), "DBSKIP");
    }
    recno_ = r;
    eof_ = false;
    synced_ = true;
}

// After goTo, a write or a change of order the index cursor may not be on the current record; this
// looks up its key and record number to put it back there.
void WorkArea::sync() {
    if (synced_ || eof_) return;
    Order& o = orders_[static_cast<std::size_t>(active_ - 1)];
    const std::string key = keyOf(o, "DBSKIP").evaluate(*table_);
    if (!o.file("DBSKIP").gotoEntry(key, recno_)) {
        // The record is missing from a foreign index: carry on from where its key would be.
        o.ntx->seek(key, true);
    }
    synced_ = true;
}

void WorkArea::goTop() {
    requireUsed("DBGOTOP");
    flushRecord();
    // This is the table header re-read that seek leaves out.
    table_->refresh();
    found_ = false;
    if (active_ > 0) {
        ntx("DBGOTOP").goTop();
        fromIndex();
    } else if (table_->knownCount() > 0) {
        loadRecord(1);
    } else {
        setEof();
    }
    // On an empty table both bof_ and eof_ are set.
    bof_ = eof_;
}

void WorkArea::goBottom() {
    requireUsed("DBGOBOTTOM");
    flushRecord();
    table_->refresh();
    found_ = false;
    if (active_ > 0) {
        ntx("DBGOBOTTOM").goBottom();
        fromIndex();
    } else if (table_->knownCount() > 0) {
        loadRecord(table_->knownCount());
    } else {
        setEof();
    }
    bof_ = eof_;
}

// Always moves by record number, even with an order active; synced_ is cleared so an indexed skip
// afterwards starts with sync.
void WorkArea::goTo(std::uint32_t recno) {
    requireUsed("DBGOTO");
    flushRecord();
    table_->refresh();
    found_ = false;
    bof_ = false;
    synced_ = false;
    loadRecord(recno);
    // Only an empty table sets bof_; going past the end of a filled table sets only eof_.
    if (eof_ && table_->knownCount() == 0) bof_ = true;
}

void WorkArea::skip(std::int64_t n) {
    requireUsed("DBSKIP");
    flushRecord();
    found_ = false;
    bof_ = false;
    // stepInLeaf gives false once the step leaves the cached leaf or the index generation differs,
    // and the general path below then does the work; eof_ stays false on this path.
    if (n == 1 && active_ > 0 && synced_ && !eof_) {
        // A walk's step inside the cached leaf, while the index is as fromIndex() last saw it.
        const Order& o = orders_[static_cast<std::size_t>(active_ - 1)];
        std::uint32_t r = 0;
        if (o.ntx && o.ntx->stepInLeaf(o.generation, r)) {
            if (!table_->load(r, true)) [[unlikely]] {
                io::fail(gencode::kCorrupt,
                         "Index verweist auf fehlenden Datensatz " + std::to_string(r),
                         o.ntx->path(), "DBSKIP");
            }
            recno_ = r;
            return;
        }
    }
    // Zero steps reloads the current record from the table.
    if (n == 0) {
        if (!eof_) loadRecord(recno_);
        return;
    }
    if (active_ > 0) {
        // Forward from end of file stays there. Backward starts at the last entry, which counts as
        // one step: n of -3 becomes goBottom and then a skip of -2.
        if (eof_) {
            if (n > 0) return;
            ntx("DBSKIP").goBottom();
            if (ntx("DBSKIP").eof()) {  // empty order
                setEof();
                bof_ = true;
                return;
            }
            ++n;
        } else {
            sync();
        }
        if (n != 0) ntx("DBSKIP").skip(n);
        // bof() is read before fromIndex moves on; bof_ is set only when the step ran past the
        // first entry and a record was still loaded.
        const bool before = ntx("DBSKIP").bof();
        fromIndex(true);
        bof_ = before && !eof_;
        return;
    }
    std::uint32_t count = table_->knownCount();
    if (n > 0) {
        if (eof_) return;
        // Computed in 64 bits so that recno_ plus a large n cannot wrap.
        std::uint64_t target = recno_ + static_cast<std::uint64_t>(n);
        // The cached knownCount is trusted until the target is past it; only then is recordCount
        // asked for the count.
        if (target > count) count = table_->recordCount();
        if (target > count) {
            setEof();
        } else {
            loadRecord(static_cast<std::uint32_t>(target), true);
        }
        return;
    }
    const std::int64_t target = static_cast<std::int64_t>(recno_) + n;
    // Running past the start lands on record 1 with bof_ set: from record 3, n of -5 gives -2, so
    // record 1. On an empty table it is end of file, and bof_ is set as well.
    if (target < 1) {
        if (count == 0) {
            setEof();
        } else {
            loadRecord(1);
        }
        bof_ = true;
    } else {
        loadRecord(static_cast<std::uint32_t>(target), true);
    }
}

// Moves one record at a time and stops at either edge. With 3 records, starting at record 2 with n
// of 5: one step reaches 3, the next hits end of file and is undone, so the result is 1. Going
// backward, the step that sets bof_ is not counted.
std::int64_t WorkArea::skipper(std::int64_t n) {
    requireUsed("DBSKIPPER");
    std::int64_t moved = 0;
    if (n == 0) {
        skip(0);
    } else if (n > 0) {
        while (moved < n) {
            skip(1);
            if (eof_) {
                skip(-1);
                break;
            }
            ++moved;
        }
    } else {
        while (moved > n) {
            skip(-1);
            if (bof_) break;
            --moved;
        }
    }
    return moved;
}

// Builds the search key from the value and the order's key type, taken from the parsed expression
// when there is one and from the file's header otherwise. Text is only cut to the key width (width
// 8 turns "ABCDEFGHIJ" into "ABCDEFGH") and is refused only by numeric and logical keys, so it can
// search a date order. Dates become DTOS text, numbers the index's numeric form, logicals "T" or
// "F"; a Nil value always fails.
std::string WorkArea::seekKey(Order& order, const Value& key) {
    const NtxSpec& spec = order.keySpec();
    char type = spec.keyType;
    int size = spec.keySize;
    int dec = spec.keyDec;
    // A key form we cannot evaluate still seeks, by the file's own key type.
    if (!order.expr) order.expr = KeyExpr::tryParse(spec.keyExpr, *table_, alias_, foreignCheck());
    if (order.expr) {
        type = order.expr->type();
        size = order.expr->size();
        dec = order.expr->dec();
    }
    const auto mismatch = [&] {
        fail(gencode::kArgument, "Suchbegriff passt nicht zum Indexschlüssel", "DBSEEK");
    };
    switch (key.kind()) {
        case Kind::Text:
            if (type == 'N' || type == 'L') mismatch();
            return key.text().substr(0, static_cast<std::size_t>(size));
        case Kind::Date:
            if (type != 'D') mismatch();
            return DTOS(key.date());
        case Kind::Number:
            if (type != 'N') mismatch();
            return ntxNumericKey(key.number(), size, dec);
        case Kind::Logical:
            if (type != 'L') mismatch();
            return key.logical() ? "T" : "F";
        case Kind::Nil:
            break;
    }
    fail(gencode::kArgument, "Suchbegriff passt nicht zum Indexschlüssel", "DBSEEK");
}

bool WorkArea::seek(const Value& key, bool soft) {
    requireUsed("DBSEEK");
    flushRecord();
    if (active_ == 0) fail(gencode::kArgument, "Kein Index aktiv", "DBSEEK");
    // No header re-read here: the index checks its own, and a record it names past our count
    // re-reads the table's header when it is loaded. Seeks come by the thousand.
    bof_ = false;
    const std::string k = seekKey(orders_[static_cast<std::size_t>(active_ - 1)], key);
    // The result is whether the key was found; when it is not, fromIndex loads whatever entry the
    // index cursor ended on, or goes to end of file.
    found_ = ntx("DBSEEK").seek(k, soft);
    fromIndex();
    return found_;
}

std::uint32_t WorkArea::lastRec() {
    requireUsed("LASTREC");
    return table_->recordCount();
}

// Gives 0 at end of file and the record number when no order is active; otherwise the position in
// the active order after sync.
std::uint32_t WorkArea::keyNo() {
    requireUsed("ORDKEYNO");
    flushRecord();
    if (eof_) return 0;
    if (active_ == 0) return recno_;
    sync();
    return ntx("ORDKEYNO").keyNo();
}

int WorkArea::fieldCount() const { return table_ ? static_cast<int>(table_->fields().size()) : 0; }

// Converts a 1-based field number to a 0-based index, checking first that the area is in use.
int WorkArea::fieldIndex(int n, const char* op) const {
    requireUsed(op);
    if (n < 1 || n > fieldCount()) {
        fail(gencode::kArgument, "Feldnummer " + std::to_string(n) + " existiert nicht", op);
    }
    return n - 1;
}

std::string WorkArea::fieldName(int n) const {
    return table_->fields()[static_cast<std::size_t>(fieldIndex(n, "FIELDNAME"))].name;
}

// A missing field gives -1 from the table, so the result is 0 both for that and for an unused
// area.
int WorkArea::fieldPos(std::string_view name) const {
    return table_ ? table_->fieldIndex(name) + 1 : 0;
}

Value WorkArea::fieldGetChecked(int n) {
    return table_->get(fieldIndex(n, "FIELDGET"));  // reports the bad number
}

// Always reports an error. The field number is checked first, so a bad number is reported rather
// than a wrong type.
void WorkArea::badTypedField(int n, char type) const {
    const int i = fieldIndex(n, "FIELDGET");  // reports an unused area or a bad number
    const char* kind = type == 'N'   ? "kein numerisches Feld"
                       : type == 'D' ? "kein Datumsfeld"
                       : type == 'L' ? "kein logisches Feld"
                                     : "kein Zeichenfeld";
    fail(gencode::kArgument,
         "Feld " + table_->fields()[static_cast<std::size_t>(i)].name + " ist " + kind, "FIELDGET");
}

std::string_view WorkArea::orderKey() {
    requireUsed("ORDKEYVAL");
    flushRecord();
    if (eof_ || active_ == 0) return {};
    sync();
    NtxFile& x = ntx("ORDKEYVAL");
    // Empty when the index entry is not the current record, for instance when sync could only seek
    // near a key that is missing from the index.
    return x.recno() == recno_ ? x.key() : std::string_view();
}

// Gives true whenever there is nothing to compare: at end of file, with no order, when not synced,
// with a write pending, with an unparsable key, or when the index cursor is on another record. On
// a mismatch the cached record is read again once; false means it still does not match. key is
// filled only when the entry matches.
bool WorkArea::entryMatches(std::string_view* key) {
    requireUsed("ORDKEYVAL");
    if (key) *key = {};
    if (eof_ || active_ == 0 || !synced_ || changing_ || appended_) return true;
    Order& o = orders_[static_cast<std::size_t>(active_ - 1)];
    if (!o.expr) o.expr = KeyExpr::tryParse(o.ntx->spec().keyExpr, *table_, alias_, foreignCheck());
    if (!o.expr || o.ntx->recno() != recno_) return true;
    const std::string_view entry = o.ntx->key();
    if (!o.expr->matches(*table_, entry)) [[unlikely]] {
        table_->forgetCached();  // a shared table reads the record again
        if (!o.expr->matches(*table_, entry)) return false;
    }
    if (key) *key = entry;
    return true;
}

Value WorkArea::fieldGet(std::string_view name) {
    requireUsed("FIELDGET");
    const int i = table_->fieldIndex(name);
    if (i < 0) fail(gencode::kArgument, "Feld existiert nicht: " + std::string(name), "FIELDGET");
    return table_->get(i);
}

void WorkArea::fieldPut(int n, const Value& value) {
    const int i = fieldIndex(n, "FIELDPUT");
    if (eof_) return;  // as the runtime: a write at end of file goes nowhere
    // The old keys must be read before put changes the buffer, or flushChanges would see no change
    // in the key.
    beginChange();
    table_->put(i, value);
}

void WorkArea::fieldPut(std::string_view name, const Value& value) {
    requireUsed("FIELDPUT");
    const int i = table_->fieldIndex(name);
    if (i < 0) fail(gencode::kArgument, "Feld existiert nicht: " + std::string(name), "FIELDPUT");
    fieldPut(i + 1, value);
}

// appended_ is set only when there are orders, so flushChanges inserts keys for the new record
// instead of replacing old ones.
void WorkArea::append() {
    requireUsed("DBAPPEND");
    flushRecord();
    const std::uint32_t r = table_->append();
    recno_ = r;
    eof_ = bof_ = found_ = false;
    synced_ = false;
    appended_ = !orders_.empty();
    if (table_->mode() == OpenMode::Shared) table_->lockRecord(r);  // the runtime locks it too
}

void WorkArea::deleteRecord() {
    requireUsed("DBDELETE");
    if (eof_) return;
    // Deletion is a change like a field write: the flag is written, and the indexes checked, when
    // the record is flushed.
    beginChange();
    table_->setDeleted(true);
}

void WorkArea::recall() {
    requireUsed("DBRECALL");
    if (eof_) return;
    beginChange();
    table_->setDeleted(false);
}

bool WorkArea::deleted() const { return table_ && !eof_ && table_->deleted(); }

// Every order's file no longer fits the table: all are closed first, then each is built anew. One
// that cannot be built (the error was reported) stays without a file until the next rebuild.
void WorkArea::rebuildOrders() {
    synced_ = false;
    for (Order& o : orders_) {
        // An order that is already without a file keeps the path and spec saved by an earlier
        // rebuild.
        if (!o.ntx) continue;
        o.path = o.ntx->path();
        o.spec = o.ntx->spec();
        o.ntx.reset();
    }
    for (Order& o : orders_) {
        NtxSpec spec = o.spec;
        const KeyExpr& e = keyOf(o, "DBPACK");
        // Logical keys are stored with type 'C', as createIndex does.
        spec.keyType = e.type() == 'L' ? 'C' : e.type();
        std::uint32_t r = 0;
        const std::uint32_t count = table_->knownCount();
        // Feeds every record from 1 to knownCount with its key, deleted ones included; a null
        // result leaves the order without a file.
        o.ntx = NtxFile::create(o.path, spec, [&](std::string& key, std::uint32_t& recno) {
            if (r >= count) return false;
            table_->load(++r);
            e.evaluate(*table_, key);
            recno = r;
            return true;
        });
    }
}

void WorkArea::pack() {
    requireUsed("DBPACK");
    flushRecord();
    table_->pack();
    rebuildOrders();
    goTop();
}

// If the table rewrite fails, the cursor goes back to the saved record or to end of file and the
// error passes on; the indexes are rebuilt only after a rewrite that succeeds.
void WorkArea::rewrite(const std::function<bool(std::string&)>& next) {
    requireUsed("DBREWRITE");
    flushRecord();
    const std::uint32_t saved = eof_ ? 0 : recno_;
    try {
        table_->rewrite(next);
    } catch (...) {
        // The old file is whole and still ours: back where we were.
        if (saved != 0) {
            goTo(saved);
        } else {
            setEof();
        }
        throw;
    }
    rebuildOrders();
    goTop();
}

void WorkArea::zap() {
    requireUsed("DBZAP");
    // A pending change is dropped, not written: the record it belongs to is about to be removed.
    changing_ = appended_ = false;
    table_->zap();
    rebuildOrders();
    goTop();
}

// Writes the pending record first, then the table, then every index that has a file.
void WorkArea::commit() {
    if (!table_) return;
    flushRecord();
    table_->commit();
    for (Order& o : orders_)
        if (o.ntx) o.ntx->flush();
}

void WorkArea::setIndex(const std::vector<std::filesystem::path>& files,
                        std::string_view expectedKey) {
    requireUsed("DBSETINDEX");
    flushRecord();
    for (const auto& f : files) {
        // Each name gets .NTX when it has no extension, and opens in the table's mode.
        auto x = NtxFile::open(io::withDefaultExtension(f, ".NTX"), ntxMode(*table_));
        if (!x) continue;  // damaged and the handler said Ignore
        Order order{std::move(x), std::nullopt};
        // A file that does not fit raises an error that may be ignored; when the handler returns,
        // the file is skipped and the others still load.
        if (const std::string why = misfit(order, expectedKey); !why.empty()) {
            ErrorInfo info;
            info.subsystem = "DBFNTX";
            info.genCode = gencode::kIndexMismatch;
            info.description = "Index gehört nicht zur Tabelle: " + why;
            info.filename = order.ntx->path().string();
            info.operation = "DBSETINDEX";
            info.canIgnore = true;
            raiseError(info);  // Ignore: the file is not used
            continue;
        }
        orders_.push_back(std::move(order));
    }
    // Adding files keeps the current order; order 1 becomes active only when none was.
    if (active_ == 0 && !orders_.empty()) active_ = 1;
    goTop();
}

void WorkArea::clearIndex() {
    requireUsed("DBCLEARINDEX");
    // Each index is flushed before its order is dropped.
    flushRecord();
    for (Order& o : orders_)
        if (o.ntx) o.ntx->flush();
    orders_.clear();
    active_ = 0;
    synced_ = false;
}

void WorkArea::createIndex(const std::filesystem::path& given, std::string_view keyExpr,
                           const std::function<void(std::uint32_t)>& onRecord, bool unique) {
    requireUsed("DBCREATEINDEX");
    flushRecord();
    const std::filesystem::path file = io::withDefaultExtension(given, ".NTX");
    // The expression is parsed and checked before clearIndex, so a bad key leaves the open orders
    // untouched.
    KeyExpr e = KeyExpr::parse(keyExpr, *table_, alias_, foreignCheck(), file, "DBCREATEINDEX");
    if (e.size() > 256) {
        io::fail(gencode::kArgument, "Indexschlüssel länger als 256 Zeichen", file,
                 "DBCREATEINDEX");
    }
    // Afterwards the new index is the only order and is active as order 1.
    clearIndex();
    NtxSpec spec{std::string(keyExpr), e.type() == 'L' ? 'C' : e.type(), e.size(), e.dec(), unique};
    const std::uint32_t count = table_->recordCount();
    std::uint32_t r = 0;
    // Reads records 1 to recordCount in turn, deleted ones included; onRecord is called with each
    // record number before its key is computed.
    auto x = NtxFile::create(file, spec, [&](std::string& key, std::uint32_t& recno) {
        if (r >= count) return false;
        table_->load(++r);
        if (onRecord) onRecord(r);
        e.evaluate(*table_, key);
        recno = r;
        return true;
    });
    // The new file is used as the table is: on a shared table others may change it too.
    if (x && ntxMode(*table_) != NtxFile::Mode::Exclusive) {
        x.reset();
        x = NtxFile::open(file, ntxMode(*table_));
    }
    if (x) {  // else damaged or unwritable, and the handler said Ignore
        orders_.push_back(Order{std::move(x), std::move(e)});
        active_ = 1;
    }
    goTop();
}

int WorkArea::orderCount() const { return static_cast<int>(orders_.size()); }

// 0 is allowed and selects physical order; sync runs on the next indexed step.
void WorkArea::setOrder(int n) {
    requireUsed("ORDSETFOCUS");
    if (n < 0 || n > orderCount()) {
        fail(gencode::kArgument, "Index-Ordnung " + std::to_string(n) + " existiert nicht",
             "ORDSETFOCUS");
    }
    flushRecord();
    active_ = n;
    synced_ = false;
}

std::filesystem::path WorkArea::indexFile(int n) const {
    // 0 asks for the active order; with no order active, or a number out of range, the result is
    // empty.
    if (n == 0) n = active_;
    if (n < 1 || n > orderCount()) return {};
    return orders_[static_cast<std::size_t>(n - 1)].filePath();
}

std::string WorkArea::indexKey(int n) const {
    if (n == 0) n = active_;
    if (n < 1 || n > orderCount()) return {};
    return orders_[static_cast<std::size_t>(n - 1)].keySpec().keyExpr;
}

bool WorkArea::rlock(std::uint32_t recno) {
    requireUsed("DBRLOCK");
    flushRecord();
    // Record 0 means the current record; at end of file there is none, so the result is false.
    if (recno == 0) {
        if (eof_) return false;
        recno = recno_;
    }
    return table_->lockRecord(recno);
}

bool WorkArea::flock() {
    requireUsed("FLOCK");
    flushRecord();
    return table_->lockFile();
}

void WorkArea::unlock() {
    if (!table_) return;
    flushRecord();
    table_->unlockAll();
}

void WorkArea::unlock(std::uint32_t recno) {
    if (!table_) return;
    flushRecord();
    table_->unlockRecord(recno);
}

// Creates a table of the same structure and opens it exclusively. The walk follows the active
// order and copies every record that passes the condition. Memo fields are blanked in the raw copy
// and then written through put, so their text is copied instead of a reference into the source's
// memo storage. The cursor goes back to the saved record, or to end of file.
void WorkArea::exportTo(const std::filesystem::path& given,
                        const std::function<bool()>& condition) {
    requireUsed("DBEXPORT");
    flushRecord();
    const std::uint32_t saved = eof_ ? 0 : recno_;
    const std::filesystem::path file = io::withDefaultExtension(given, ".DBF");
    DbfFile::create(file, table_->structure());
    bool held = false;
    auto target = DbfFile::open(file, OpenMode::Exclusive, &held);
    if (!target)
        io::fail(gencode::kLock, "Datei wird von einem anderen Programm benutzt", file, "DBEXPORT");
    std::vector<int> memos;
    for (std::size_t i = 0; i < table_->fields().size(); ++i) {
        if (table_->fields()[i].type == 'M') memos.push_back(static_cast<int>(i));
    }
    for (goTop(); !eof_; skip(1)) {
        if (condition && !condition()) continue;
        std::string raw(table_->buffer(), table_->recordLength());
        for (int m : memos)
            raw.replace(table_->fields()[static_cast<std::size_t>(m)].offset, 10, 10, ' ');
        target->appendRaw(raw);
        for (int m : memos) target->put(m, table_->get(m));
        target->flush();
    }
    target->commit();
    target.reset();
    if (saved != 0) {
        goTo(saved);
    } else {
        setEof();
    }
}

// Fields are matched by name; source fields missing here are skipped, while the same name with
// another type fails before any record is copied.
void WorkArea::importFrom(const std::filesystem::path& file) {
    requireUsed("DBIMPORT");
    flushRecord();
    bool held = false;
    auto source = DbfFile::open(file, OpenMode::ReadOnly, &held);
    if (!source)
        io::fail(gencode::kLock, "Datei wird von einem anderen Programm exklusiv benutzt", file,
                 "DBIMPORT");
    std::vector<std::pair<int, int>> pairs;  // source field, target field
    for (std::size_t i = 0; i < source->fields().size(); ++i) {
        const FieldInfo& f = source->fields()[i];
        const int t = table_->fieldIndex(f.name);
        if (t < 0) continue;
        if (table_->fields()[static_cast<std::size_t>(t)].type != f.type) {
            io::fail(gencode::kArgument, "Feldtyp von " + f.name + " passt nicht", file,
                     "DBIMPORT");
        }
        pairs.emplace_back(static_cast<int>(i), t);
    }
    const std::uint32_t count = source->recordCount();
    for (std::uint32_t r = 1; r <= count; ++r) {
        if (!source->load(r)) break;
        // append's flushRecord writes the previous imported record; after the loop flushRecord
        // writes the last one.
        append();
        // After append this sets only changing_, because an appended record has no old keys to
        // take.
        beginChange();
        for (const auto& [s, t] : pairs) table_->put(t, source->get(s));
        // The deleted flag of the source record is copied; live records stay live.
        if (source->deleted()) table_->setDeleted(true);
    }
    flushRecord();
}

// ---------------------------------------------------------------------------------------------
// Workspace

Workspace::Workspace() {
    // Areas are numbered 1 to kAreas and area n is stored at index n - 1.
    areas_.reserve(kAreas);
    for (int i = 1; i <= kAreas; ++i) areas_.push_back(std::make_unique<WorkArea>(*this, i));
}

Workspace::~Workspace() {
    try {
        closeAll();
    } catch (...) {  // reported through the error path already
    }
}

WorkArea& Workspace::area(int n) {
    if (n < 1 || n > kAreas) {
        io::fail(gencode::kArgument, "Arbeitsbereich " + std::to_string(n) + " existiert nicht", {},
                 "DBSELECTAREA");
    }
    return *areas_[static_cast<std::size_t>(n - 1)];
}

void Workspace::select(int n) {
    // 0 selects the lowest-numbered unused area and fails when all are in use.
    if (n == 0) {
        for (const auto& a : areas_) {
            if (!a->used()) {
                selected_ = a->number();
                return;
            }
        }
        io::fail(gencode::kArgument, "Kein freier Arbeitsbereich", {}, "DBSELECTAREA");
    }
    area(n);  // validates
    selected_ = n;
}

// An unknown alias gives false and leaves the selection as it was.
bool Workspace::select(std::string_view alias) {
    const int n = areaOf(alias);
    if (n == 0) return false;
    selected_ = n;
    return true;
}

// Aliases compare after trimming and uppercasing, so " kunden" finds KUNDEN; only areas in use
// count, and an empty alias gives 0.
int Workspace::areaOf(std::string_view alias) const {
    const std::string a = trimmedUpper(alias);
    if (a.empty()) return 0;
    for (const auto& w : areas_) {
        if (w->used() && w->alias() == a) return w->number();
    }
    return 0;
}

WorkArea* Workspace::find(std::string_view alias) {
    const int n = areaOf(alias);
    return n == 0 ? nullptr : areas_[static_cast<std::size_t>(n - 1)].get();
}

bool Workspace::use(const std::filesystem::path& file, std::string_view alias, OpenMode mode) {
    netErr_ = false;
    WorkArea& w = current();
    // The current area is closed even if the open below fails, and its old alias no longer blocks
    // the new name.
    w.close();
    std::string name = trimmedUpper(alias);
    // Without an alias the file's stem is used: "orders.dbf" becomes "ORDERS".
    if (name.empty()) name = io::upper(file.stem().string());
    if (const int other = areaOf(name); other != 0) {
        io::fail(gencode::kArgument, "Alias " + name + " ist bereits in Gebrauch", file,
                 "DBUSEAREA");
    }
    bool held = false;
    auto table = DbfFile::open(file, mode, &held);
    if (!table) {
        // netErr_ tells whether the open failed because another user held the file.
        netErr_ = held;
        return false;
    }
    w.open(std::move(table), std::move(name));
    return true;
}

void Workspace::closeAll() { closeAllExcept(0); }

// Every other area is closed even if some fail; the first failure is rethrown at the end.
void Workspace::closeAllExcept(int keep) {
    std::exception_ptr first;
    for (auto& a : areas_) {
        if (a->number() == keep) continue;
        try {
            a->close();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

void Workspace::commitAll() {
    // Stops at the first area whose commit throws.
    for (auto& a : areas_) a->commit();
}

Value Workspace::fieldGet(std::string_view alias, std::string_view field) {
    WorkArea* w = find(alias);
    if (w == nullptr) {
        io::fail(gencode::kArgument, "Alias nicht vorhanden: " + std::string(alias), {},
                 "FIELDGET");
    }
    return w->fieldGet(field);
}

void Workspace::fieldPut(std::string_view alias, std::string_view field, const Value& value) {
    WorkArea* w = find(alias);
    if (w == nullptr) {
        io::fail(gencode::kArgument, "Alias nicht vorhanden: " + std::string(alias), {},
                 "FIELDPUT");
    }
    w->fieldPut(field, value);
}

// Built on first call and destroyed at program exit, which closes every area.
Workspace& workspace() {
    static Workspace ws;
    return ws;
}

}  // namespace plat::table
