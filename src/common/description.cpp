/*
 * Builds a static text that fills its parent inside a one-pixel margin. The optional colours
 * overwrite the ones in the copied presentation parameters.
 */
#include "common/description.h"

#include "platform/gui/controls.h"

namespace vok {

void DESCRIPTION(plat::Window* oParent, const std::string& cText, const plat::PresParam& aPresParam,
                 int nOption1, int nOption2, std::optional<std::array<int, 2>> aColours) {
    const plat::Size ps = oParent->currentSize();
    plat::PresParam pp = aPresParam;
    if (aColours) {
        pp.fgColor = (*aColours)[0];
        pp.bgColor = (*aColours)[1];
    }
    auto* text = oParent->add<plat::Static>(plat::Pos{1, 1}, plat::Size{ps.w - 2, ps.h - 2}, pp);
    text->type = plat::STATIC_TEXT;
    text->caption = cText;
    // The options are added, which equals or-ing them when the two share no flag.
    text->options = nOption1 + nOption2;
    text->create();
}

}  // namespace vok
