// The demo back office: a photo shop's OLVA data folder made up from a seed.
//
// Writes the tables the evaluation reads (till journal, invoice lines, delivery-note lines, main
// journal, branch and central store) with the date and article indexes the back office keeps
// beside them, and a working folder whose drive C: is the demo drive. The same options give the
// same files, byte for byte, apart from the "last update" date in the table headers.
//
// Lines are spread evenly over the days of the period (Sundays closed) in date order, as a back
// office appends them. Article texts hold umlauts, stored as OEM (CP850) bytes. Among the lines:
// photo-work numbers of both kinds, look-alikes that are ordinary articles, lines without an
// article number, and delivery notes already billed ("R..." in RECH).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/table/dbf.h"

namespace demo {

struct Options {
    std::uint64_t seed = 1;
    std::int64_t lines = 20000;  // journal lines over all four journals
    int untilYear = 0;           // last month of the period; 0: the current month
    int untilMonth = 0;
    int months = 4;  // length of the period in calendar months
};

// Field lists of the back-office tables. Widths are what the back office uses.
std::vector<plat::table::FieldSpec> kjournFields();   // KJOURN, till journal
std::vector<plat::table::FieldSpec> hjournFields();   // HJOURN, main journal
std::vector<plat::table::FieldSpec> rechdatFields();  // RECHDAT, invoice lines
std::vector<plat::table::FieldSpec> lieferFields();   // LIEFER, delivery-note lines
std::vector<plat::table::FieldSpec> lagerFields();    // MLAGER and ZLAGER, store
std::vector<plat::table::FieldSpec> filpfadFields();  // FILPFAD, branch registry

// One index file the back office keeps: file name without extension, table, key expression.
struct IndexFile {
    std::string name;
    std::string table;
    std::string key;
};
const std::vector<IndexFile>& backOfficeIndexes();

// Writes the back office into `folder` (created when missing; tables there are replaced).
// Returns the number of journal lines written.
std::int64_t writeBackOffice(const std::filesystem::path& folder, const Options& options);

// Builds an index file over a table file from a key expression, as the back office does.
void buildIndex(const std::filesystem::path& table, const std::filesystem::path& index,
                const std::string& key);

struct Branch {
    std::string number;  // FILNR
    std::string name;    // FILNAME, UTF-8 (stored as OEM)
    std::string zemNumber;
    std::string folder;  // FILPFAD, a DOS path without closing "\"
    std::string output;
};
// Writes FILPFAD.DBF into `folder` with one record per branch.
void writeBranchRegistry(const std::filesystem::path& folder, const std::vector<Branch>& branches);

// The whole demo below `root`: root/drive_c/VOKDATEN (main shop), root/drive_c/FILIALE2 (second
// branch), root/work (working folder: dosdevices/c: -> ../../drive_c and FILPFAD.DBF).
// Settings and evaluation tables already in the working folder or data folders are kept.
void writeDemo(const std::filesystem::path& root, const Options& options);

}  // namespace demo
