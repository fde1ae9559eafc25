// A text panel that fills a frame.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/gui/window.h"

namespace vok {

// A text static inside oParent at {1, 1}, oParent's current size less {2, 2}, with the given
// presentation parameters, caption (UTF-8) and options nOption1 + nOption2; aColours {fg, bg}
// when given. The control cannot be reached afterwards: its text stays as created.
void DESCRIPTION(plat::Window* oParent, const std::string& cText, const plat::PresParam& aPresParam,
                 int nOption1, int nOption2,
                 std::optional<std::array<int, 2>> aColours = std::nullopt);

}  // namespace vok
