// table: the table engine, DBF tables with DBT memos and NTX indexes in numbered work areas.
//
// Stands in for the runtime's DBFNTX engine (DBF data with DBT memo files, NTX indexes) set to
// lock mode 1 with lock offset 1, and for its work-area functions. The files are the published
// dBASE III and NTX layouts byte for byte: the back office reads and writes the same files at the
// same time.
//
// Layers (each with its own header): dbf.h one table file and its memos, ntx.h one index file,
// keyexpr.h index key expressions, lock.h the lock layout, workarea.h work areas and the set of
// them. This header adds the runtime's own names, working on the selected area of workspace().
//
// Contract:
//  - Areas 1..255, each holding one table under an alias; one area is selected. Paths are host
//    paths (the DOS-path layer resolves them first); a name without extension gets ".DBF" /
//    ".NTX" (".DBT" for memos), an existing file of that name in any case being taken.
//  - Opening: DBUSEAREA shared, exclusive or read-only; a file that cannot be written opens
//    read-only. Another program holding the file exclusively (or any holder when we ask for
//    exclusive use) is no error: the call returns false and NETERR() is true until the next open.
//    A missing or damaged file goes through plat::raiseError (subsystem "DBFNTX", German text,
//    the file named); nothing crashes, loops or hands out silently wrong records.
//  - Shared tables: the record count is re-read from the header at every top/bottom/goto, at
//    LASTREC, when a skip reaches the end and when an index names a record past the known count,
//    so the back office's appends become visible; cached blocks are dropped when the header's
//    count or date changes, and a record lock re-reads its record. A record the back office
//    rewrites in place without touching the header may be seen late (at the next such change).
//  - Positions as the runtime has them: at end of file RECNO() is LASTREC() + 1 and every field
//    reads blank; a skip before the first record stays on it with BOF set. Deleted records stay
//    visible to navigation (the runtime's default; the program never hides them).
//  - Index files are used as their table is (shared, exclusive, read-only), a new one from
//    DBCREATEINDEX too. Order 1 is the controlling order after DBSETINDEX / DBCREATEINDEX;
//    DBSEEK works in it: exact or soft (the first key not below), the first of equal keys, a
//    shorter text as a prefix; a failed exact seek ends at end of file. A date seeks its DTOS
//    text. DBSETINDEX refuses an index that belongs to another table (its key names a field
//    this table lacks, or its key type or length is not what its expression yields here, or it
//    is not the key expression the caller expects): raiseError with gencode::kIndexMismatch,
//    and Ignore leaves the file out; it is never walked.
//  - Our own indexes stay valid: a record's keys are updated when the record is written (on any
//    move, DBCOMMIT or close); after DBCOMMIT or close the files on disk are valid DBF and NTX.
//    REQUIRES: writes to a shared table happen under FLOCK (the back office writes it too).
//  - Locks never wait (lock.h has the byte layout): DBRLOCK adds a record lock, RLOCK releases
//    the others first, FLOCK locks the file, DBUNLOCK releases all.
//  - Exclusive use: pack and zap refuse a shared table; ZEMART and FILPFAD are opened exclusive.
//  - Numeric fields read as the runtime reads them: blanks, sign, digits, one point; any other
//    text ("nan", "1e5", "***") is 0 (numericField() in dbf.h). fieldNumberChecked() tells such
//    damage apart (numericText()).
//  - Loops over many records read fields typed, without building values: look the number up once
//    (n = FIELDPOS("KDAT")), then currentArea().fieldNumber(n), fieldDate(n), fieldLogical(n),
//    fieldText(n) (a view of the record bytes) and fieldDtos(n); a date range compares
//    fieldDtos(n) (or orderKey() in a date order) with DTOS(limit) as bytes (workarea.h).
//  - Names: EOF and BOF are macros in C, so they are DBEOF() and DBBOF() here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/dbf.h"
#include "platform/table/workarea.h"
#include "platform/value/value.h"

namespace plat::table {

inline WorkArea& currentArea() { return workspace().current(); }

// Work areas and opening.
inline bool DBUSEAREA(const std::filesystem::path& file, std::string_view alias, OpenMode mode) {
    return workspace().use(file, alias, mode);
}
inline bool NETERR() { return workspace().netErr(); }
inline void DBSELECTAREA(int area) { workspace().select(area); }
inline bool DBSELECTAREA(std::string_view alias) { return workspace().select(alias); }
inline int SELECT() { return workspace().selected(); }
inline int SELECT(std::string_view alias) { return workspace().areaOf(alias); }
inline bool USED() { return currentArea().used(); }
inline std::string ALIAS() { return currentArea().alias(); }
inline void DBCLOSEAREA() { currentArea().close(); }
inline void DBCLOSEALL() { workspace().closeAll(); }
inline void DBCOMMIT() { currentArea().commit(); }
inline void DBCOMMITALL() { workspace().commitAll(); }
inline void DBCREATE(const std::filesystem::path& file, const std::vector<FieldSpec>& fields) {
    DbfFile::create(file, fields);
}

// Position.
inline void DBGOTOP() { currentArea().goTop(); }
inline void DBGOBOTTOM() { currentArea().goBottom(); }
inline void DBGOTO(std::uint32_t recno) { currentArea().goTo(recno); }
inline void DBSKIP(std::int64_t n = 1) { currentArea().skip(n); }
inline std::int64_t DBSKIPPER(std::int64_t n) { return currentArea().skipper(n); }
inline bool DBSEEK(const Value& key, bool soft = false) { return currentArea().seek(key, soft); }
inline bool FOUND() { return currentArea().found(); }
inline bool DBEOF() { return currentArea().eof(); }
inline bool DBBOF() { return currentArea().bof(); }
inline std::uint32_t RECNO() { return currentArea().recno(); }
inline std::uint32_t LASTREC() { return currentArea().lastRec(); }
inline std::uint32_t RECCOUNT() { return currentArea().lastRec(); }
inline std::uint32_t ORDKEYNO() { return currentArea().keyNo(); }
inline std::uint32_t HEADER() { return currentArea().table().headerLength(); }
inline std::uint32_t RECSIZE() { return currentArea().table().recordLength(); }

// Fields.
inline int FCOUNT() { return currentArea().fieldCount(); }
inline std::string FIELDNAME(int n) { return currentArea().fieldName(n); }
inline int FIELDPOS(std::string_view name) { return currentArea().fieldPos(name); }
inline Value FIELDGET(int n) { return currentArea().fieldGet(n); }
inline Value FIELDGET(std::string_view name) { return currentArea().fieldGet(name); }
inline void FIELDPUT(int n, const Value& v) { currentArea().fieldPut(n, v); }
inline void FIELDPUT(std::string_view name, const Value& v) { currentArea().fieldPut(name, v); }
// ALIAS->FIELD, read and assigned.
inline Value FIELDGET(std::string_view alias, std::string_view field) {
    return workspace().fieldGet(alias, field);
}
inline void FIELDPUT(std::string_view alias, std::string_view field, const Value& v) {
    workspace().fieldPut(alias, field, v);
}

// Records.
inline void DBAPPEND() { currentArea().append(); }
inline void DBDELETE() { currentArea().deleteRecord(); }
inline void DBRECALL() { currentArea().recall(); }
inline bool DELETED() { return currentArea().deleted(); }
inline void DBPACK() { currentArea().pack(); }
inline void DBZAP() { currentArea().zap(); }

// Orders.
// With expectedKey, the file must hold that key expression (WorkArea::setIndex).
inline void DBSETINDEX(const std::filesystem::path& file, std::string_view expectedKey = {}) {
    currentArea().setIndex({file}, expectedKey);
}
inline void DBCLEARINDEX() { currentArea().clearIndex(); }
// onRecord runs before each record's key is taken (the opening moves its progress bar there).
inline void DBCREATEINDEX(const std::filesystem::path& file, std::string_view keyExpr,
                          const std::function<void(std::uint32_t recno)>& onRecord = {},
                          bool unique = false) {
    currentArea().createIndex(file, keyExpr, onRecord, unique);
}
inline void ORDSETFOCUS(int order) { currentArea().setOrder(order); }
inline int ORDNUMBER() { return currentArea().order(); }
inline std::string INDEXKEY(int order = 0) { return currentArea().indexKey(order); }

// Locks.
inline bool DBRLOCK(std::uint32_t recno = 0) { return currentArea().rlock(recno); }
inline bool RLOCK() {
    currentArea().unlock();
    return currentArea().rlock();
}
inline bool FLOCK() { return currentArea().flock(); }
inline void DBUNLOCK() { currentArea().unlock(); }

// Copies the records `condition` selects into a new table file of the same structure.
inline void DBEXPORT(const std::filesystem::path& file,
                     const std::function<bool()>& condition = {}) {
    currentArea().exportTo(file, condition);
}
// Appends every record of a table file to the selected area.
inline void DBIMPORT(const std::filesystem::path& file) { currentArea().importFrom(file); }

}  // namespace plat::table
