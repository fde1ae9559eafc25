/*
 * Maps a key in one numbered field to the field that follows and to whether the focus moves, as a
 * pure function of its arguments.
 */
#include "common/fieldnav.h"

#include "platform/gui/keys.h"

namespace vok {

FieldMove fieldKey(int nKey, int n, int fields, FieldEnd end) {
    FieldMove m{n, false};
    switch (nKey) {
        case plat::KEY_PGDN:
        case plat::KEY_ESC:
            m.field = 0;
            break;
        case plat::KEY_GOTO:
            m.focus = true;
            break;
        case plat::KEY_ENTER:
        case plat::KEY_DOWN:
        case plat::KEY_TAB:
            if (n < fields) {
                m = {n + 1, true};
            } else if (end == FieldEnd::Wrap) {
                m = {1, true};
            }
            break;
        case plat::KEY_UP:
            m = {n - 1, true};
            break;
        default:
            break;
    }
    // One final check covers every case: Up from field 1 gives 0 with no focus, and KEY_GOTO from
    // a number outside 1 to fields moves nothing.
    m.focus = m.focus && m.field >= 1 && m.field <= fields;
    return m;
}

}  // namespace vok
