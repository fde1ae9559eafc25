// workarea: numbered work areas, each a table with its NTX orders and a record position.
//
// Stands in for the runtime's work areas (see table.h for the whole module's contract and the
// runtime-named functions). Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/dbf.h"
#include "platform/table/keyexpr.h"
#include "platform/value/value.h"

namespace plat::table {

class NtxFile;
class Workspace;

class WorkArea {
  public:
    WorkArea(Workspace& owner, int number);
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;
    ~WorkArea();

    int number() const { return number_; }
    bool used() const { return table_ != nullptr; }
    const std::string& alias() const { return alias_; }
    // REQUIRES: used().
    DbfFile& table() { return *table_; }

    // Commits and closes the table and its orders; nothing happens when the area is unused.
    void close();

    // Position. At end of file recno() is lastRec() + 1 and the fields read blank; bof() is set
    // when a backward move ran before the first record (which is then current).
    void goTop();
    void goBottom();
    void goTo(std::uint32_t recno);
    void skip(std::int64_t n = 1);
    // A browse's skip: moves up to n records (negative: backwards) without leaving the table and
    // returns how many it moved.
    std::int64_t skipper(std::int64_t n);
    // Seeks in the controlling order. A text shorter than the key is a prefix. Found: on the first
    // matching entry. Not found: soft lands on the first key above (or end of file), otherwise at
    // end of file. A date seeks its DTOS text, a number its NTX numeric key.
    bool seek(const Value& key, bool soft = false);
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    bool found() const { return found_; }
    std::uint32_t recno() const { return recno_; }
    std::uint32_t lastRec();  // the record count (re-read while shared)
    // Position in the controlling order (1-based; 0 at end of file); the record number without one.
    std::uint32_t keyNo();

    // Fields: numbers are 1-based; names are case-insensitive. A bad number or name, or a value
    // of the wrong type, goes through raiseError.
    int fieldCount() const;
    std::string fieldName(int n) const;
    int fieldPos(std::string_view name) const;  // 0 when absent
    Value fieldGet(int n) {
        if (table_ && n >= 1 && static_cast<std::size_t>(n) <= table_->fields().size()) [[likely]]
            return table_->get(n - 1);
        return fieldGetChecked(n);
    }
    Value fieldGet(std::string_view name);
    // Typed reads of the current record for loops over many records: no Value is built and
    // nothing is allocated. Look the number up once with fieldPos(), then read by number. A bad
    // number, or a field of another type, goes through raiseError. At end of file the fields
    // read blank: 0, the empty date, false, blanks.
    double fieldNumber(int n) {  // N, read as numericField() reads it
        const FieldInfo& f = typedField(n, 'N');
        return numericField(table_->buffer() + f.offset, static_cast<std::size_t>(f.width));
    }
    // N, read as numericText() reads it: nullopt when the bytes hold no number (damage).
    std::optional<double> fieldNumberChecked(int n) {
        const FieldInfo& f = typedField(n, 'N');
        return numericText(table_->buffer() + f.offset, static_cast<std::size_t>(f.width));
    }
    Date fieldDate(int n) {  // D
        return Date::fromDtos({table_->buffer() + typedField(n, 'D').offset, 8});
    }
    bool fieldLogical(int n) {  // L: T, t, Y, y are true
        const char c = table_->buffer()[typedField(n, 'L').offset];
        return c == 'T' || c == 't' || c == 'Y' || c == 'y';
    }
    // C: the record's bytes, valid until the record moves or is written to.
    std::string_view fieldText(int n) {
        const FieldInfo& f = typedField(n, 'C');
        return {table_->buffer() + f.offset, static_cast<std::size_t>(f.width)};
    }
    // D: its DTOS text, the record's bytes when they hold a valid date, else 8 blanks (as a
    // date index keys it), so a date range is checked by comparing bytes with DTOS(limit).
    // Valid until the record moves or is written to.
    std::string_view fieldDtos(int n) {
        const std::string_view s(table_->buffer() + typedField(n, 'D').offset, 8);
        return validDtos(s.data()) ? s : std::string_view("        ", 8);
    }
    // The controlling order's key of the current record as the index holds it (DTOS text for a
    // date index); empty in record order, at end of file and when the order lacks the record.
    // Valid until the cursor moves.
    std::string_view orderKey();
    // Whether the controlling order's entry that led to the current record holds the key the
    // record's own fields give: an index of another table, or one a crash left behind a change of
    // the record, leads to records that are not where their keys put them. A mismatch is looked
    // at once more with the record read afresh (another program may have rewritten it since we
    // read its block). True when nothing is to check: record order, end of file, a record not
    // reached through the order (goto, append), a key form that cannot be evaluated. With
    // `key`, a match hands out the entry's key there (valid until the cursor moves; empty when
    // nothing was checked).
    bool entryMatches(std::string_view* key = nullptr);
    void fieldPut(int n, const Value& value);
    void fieldPut(std::string_view name, const Value& value);

    // Records. The orders follow every change: a record's keys are updated when it is written
    // (on any move, commit or close).
    void append();
    void deleteRecord();
    void recall();
    bool deleted() const;
    void pack();  // REQUIRES: exclusive; rebuilds the orders
    void zap();   // REQUIRES: exclusive; empties the orders
    // The table written anew, whole, in place of the old file (DbfFile::rewrite); rebuilds the
    // orders and goes to the top. REQUIRES: exclusive.
    void rewrite(const std::function<bool(std::string& record)>& next);
    void commit();

    // Orders.
    // Opens index files as orders (appended after the open ones); the first becomes controlling
    // when none was; goes to the top. A file whose key does not belong to this table (it names a
    // field the table lacks, or its key type or length is not what its expression yields here)
    // goes through raiseError with gencode::kIndexMismatch, naming the file; Ignore leaves it out.
    // With `expectedKey`, a file whose key expression is not that one on this table (alias,
    // case, blanks and parentheses aside) is refused the same way.
    void setIndex(const std::vector<std::filesystem::path>& files,
                  std::string_view expectedKey = {});
    void clearIndex();
    // Builds an index file from a key expression over every record (deleted ones too), calling
    // `onRecord` with each record number first; closes the open orders and makes the new file
    // order 1, then goes to the top.
    void createIndex(const std::filesystem::path& file, std::string_view keyExpr,
                     const std::function<void(std::uint32_t recno)>& onRecord = {},
                     bool unique = false);
    int orderCount() const;
    int order() const { return active_; }   // 0 = record order
    void setOrder(int n);                   // 0 switches to record order
    std::string indexKey(int n = 0) const;  // the key expression of order n (0: controlling)
    std::filesystem::path indexFile(int n = 0) const;  // its file; empty when there is none

    // Locks (lock.h); never wait. rlock() adds to the held record locks.
    bool rlock(std::uint32_t recno = 0);  // 0: the current record
    bool flock();
    void unlock();
    void unlock(std::uint32_t recno);

    // Copies the records that `condition` selects (evaluated with this area on each record, in
    // the controlling order; empty: all) into a new table file of the same structure. Deleted
    // flags and memo texts go along; the position is restored.
    void exportTo(const std::filesystem::path& file, const std::function<bool()>& condition);
    // Appends every record of a table file (record order), field by field by name; the orders
    // follow. Ends on the last record appended.
    void importFrom(const std::filesystem::path& file);

  private:
    friend class Workspace;
    struct Order;

    void open(std::unique_ptr<DbfFile> table, std::string alias);
    [[noreturn]] void fail(int genCode, const std::string& description,
                           const std::string& op) const;
    void requireUsed(const char* op) const {
        if (!table_) [[unlikely]]
            notUsed(op);
    }
    [[noreturn]] void notUsed(const char* op) const;
    const KeyExpr& keyOf(Order& order, const char* op);
    std::string misfit(Order& order, std::string_view expectedKey);
    NtxFile& ntx(const char* op);  // the controlling order's file
    KeyExpr::ForeignAlias foreignCheck() const;
    void flushRecord() {
        if (changing_ || appended_) [[unlikely]]
            flushChanges();
    }
    void flushChanges();  // writes the changed record and updates its keys
    Value fieldGetChecked(int n);
    void beginChange();
    void loadRecord(std::uint32_t recno, bool walking = false);
    void setEof();
    void fromIndex(bool walking = false);
    void sync();
    std::string seekKey(Order& order, const Value& key);
    void rebuildOrders();
    int fieldIndex(int n, const char* op) const;
    const FieldInfo& typedField(int n, char type) const {
        if (table_ && n >= 1 && static_cast<std::size_t>(n) <= table_->fields().size()) [[likely]] {
            const FieldInfo& f = table_->fields()[static_cast<std::size_t>(n - 1)];
            if (f.type == type) [[likely]]
                return f;
        }
        badTypedField(n, type);
    }
    [[noreturn]] void badTypedField(int n, char type) const;

    Workspace& owner_;
    int number_;
    std::unique_ptr<DbfFile> table_;
    std::string alias_;
    std::vector<Order> orders_;
    int active_ = 0;
    std::uint32_t recno_ = 0;
    bool eof_ = true;
    bool bof_ = true;
    bool found_ = false;
    bool synced_ = false;    // the controlling order's cursor stands on the current record
    bool changing_ = false;  // the record buffer differs from the file: old keys are held
    bool appended_ = false;  // the current record is new: its keys go in when it is written
    std::vector<std::string> oldKeys_;
};

class Workspace {
  public:
    static constexpr int kAreas = 255;

    Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    ~Workspace();

    // Opens a table in the selected area (closing what it held) under `alias` (empty: the file's
    // name without extension, upper case). When another program keeps us out (it holds the file
    // exclusively, or we ask for exclusive use of a file in use), returns false with netErr()
    // set and the area empty. A missing or damaged file, or an alias in use in another area, goes
    // through raiseError.
    bool use(const std::filesystem::path& file, std::string_view alias, OpenMode mode);
    bool netErr() const { return netErr_; }

    // Area 0 selects the lowest unused area.
    void select(int area);
    // Selects the area of an alias; false (selection unchanged) when no area has it.
    bool select(std::string_view alias);
    int selected() const { return selected_; }
    int areaOf(std::string_view alias) const;  // 0 when no area has it
    WorkArea& current() { return area(selected_); }
    WorkArea& area(int n);
    WorkArea* find(std::string_view alias);

    void closeAll();
    // Closes every area except `keep` (the branch registry's area 10 survives every reopening).
    void closeAllExcept(int keep);
    void commitAll();

    // ALIAS->FIELD.
    Value fieldGet(std::string_view alias, std::string_view field);
    void fieldPut(std::string_view alias, std::string_view field, const Value& value);

  private:
    std::vector<std::unique_ptr<WorkArea>> areas_;
    int selected_ = 1;
    bool netErr_ = false;
};

// The program's one set of work areas.
Workspace& workspace();

}  // namespace plat::table
