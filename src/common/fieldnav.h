// The field navigation of the program's entry dialogs: where a key in one of their numbered fields
// leads. One table for every dialog; dialogs differ only in what Enter, Down and Tab do in the
// last field. Qt-free.
#pragma once

namespace vok {

// Enter, Down or Tab in the last field: back to the first (Wrap), or the focus stays (Stop).
enum class FieldEnd { Stop, Wrap };

struct FieldMove {
    int field = 0;       // the field the dialog counts as current afterwards, 0 for none
    bool focus = false;  // the focus moves to `field`
};

// The key nKey in field n of the fields 1 to `fields`:
//
//   key              field                                       focus moves
//   PgDn, Esc        0                                           no
//   KEY_GOTO         n                                           yes
//   Enter Down Tab   n + 1; in the last: 1 (Wrap) or n (Stop)    yes (Stop in the last: no)
//   Up               n - 1; in the first: 0                      yes, unless 0
//   any other        n                                           no
//
// The focus never moves to a number outside 1 to `fields`.
FieldMove fieldKey(int nKey, int n, int fields, FieldEnd end);

}  // namespace vok
