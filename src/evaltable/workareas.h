// The work areas the program's tables are opened in, shared by the table opening, the run, the
// export and the printout. Qt-free, so the run can use them without the windows.
//
//   area alias table
//   7    HJ    HJOURN (main journal)
//   6    F1    KJOURN (till journal)
//   3    C1    RECHDAT (invoice lines)
//   17   L1    LIEFER (delivery-note lines)
//   4    D1    ZLAGER/MLAGER (store)
//   10    -    FILPFAD (branch registry)
//   15   ART   ZEMART (evaluation table)
#pragma once

namespace vok {

inline constexpr int kAreaHJ = 7;
inline constexpr int kAreaF1 = 6;
inline constexpr int kAreaC1 = 3;
inline constexpr int kAreaL1 = 17;
inline constexpr int kAreaD1 = 4;
inline constexpr int kAreaFIP = 10;
inline constexpr int kArtArea = 15;

}  // namespace vok
