/*
 * Draws letter parts on a presentation space from memory variables and the address fields of alias
 * A1. The small readers turn a value of another type into 0, false or an empty text, so it draws
 * at 0 or is left out. KeepFont holds the caller's font for HEADPRINT and ADRPRINT and sets it
 * again when they return.
 */
#include "common/letterprint.h"

#include <string>

#include "common/letters.h"
#include "common/strnull.h"
#include "platform/fs/fs.h"
#include "platform/memvar/memvar.h"
#include "platform/print/print.h"
#include "platform/table/table.h"
#include "platform/value/runtime.h"

namespace vok {
namespace {

namespace pr = plat::print;

int num(std::string_view name) {
    const plat::Value v = plat::memvarGet(name);
    return v.isNumber() ? static_cast<int>(v.number()) : 0;
}

bool flag(std::string_view name) {
    const plat::Value v = plat::memvarGet(name);
    return v.isLogical() && v.logical();
}

std::string text(std::string_view name) {
    const plat::Value v = plat::memvarGet(name);
    return v.isText() ? v.text() : std::string();
}

plat::Value field(std::string_view name) { return plat::table::FIELDGET("A1", name); }

std::string fieldText(std::string_view name) {
    const plat::Value v = field(name);
    return v.isText() ? v.text() : std::string();
}

pr::Font arial(double points, bool bold = false, bool italic = false) {
    return pr::Font{"Arial", points, bold, italic};
}

// Our fonts last only for the call: the caller's font is set again afterwards.
class KeepFont {
  public:
    explicit KeepFont(pr::PresSpace& ps) : ps_(ps), font_(ps.font()) {}
    ~KeepFont() { pr::GRASETFONT(ps_, font_); }
    KeepFont(const KeepFont&) = delete;
    KeepFont& operator=(const KeepFont&) = delete;

  private:
    pr::PresSpace& ps_;
    pr::Font font_;
};

}  // namespace

void GRACENTER(pr::PresSpace& oPS, plat::Pos aPos, std::string_view cText) {
    const int width = pr::GRAQUERYTEXTBOX(oPS, cText)[2].x;
    // Starts half the width left of aPos.x: a text 400 wide centred on x 1000 starts at 800.
    pr::GRASTRINGAT(oPS, {aPos.x - width / 2, aPos.y}, cText);
}

void HEADPRINT(pr::PresSpace& oPS) {
    int nY = num("_HD_HEADPOS");
    int nX = num("_RF_LRAND");
    // Returns before KeepFont is made, so oPS keeps its font when the letterhead is off.
    if (!flag("_HD_HDON")) return;
    KeepFont keep(oPS);
    if (!flag("_HD_BMPL1")) {
        for (const char* n : {"1", "2", "3"}) {
            const int points = num(std::string("_HD_FONT") + n);
            // The step is taken for an empty line too: it keeps its space.
            nY -= 5 * points;
            const std::string line = text(std::string("_HD_TEXT") + n);
            // An empty line only takes its step: nothing is drawn and no font set.
            if (plat::EMPTY(plat::Value(line))) continue;
            pr::GRASETFONT(oPS, arial(points, false, flag(std::string("_HD_FITL") + n)));
            pr::GRASTRINGAT(oPS, {nX, nY}, plat::RTRIM(line));
        }
    } else {
        pr::Bitmap bmp;
        const std::string file = plat::TRIM(text("_HD_BMPF1"));
        const auto host = plat::resolvePath(file);
        if (host && bmp.loadFile(*host)) {
            const plat::Size s = bmp.size();
            const int top = num("_HD_HEADPOS");
            // The picture keeps its own size, its top edge on _HD_HEADPOS and left edge on
            // _RF_LRAND; a path that does not resolve or a file that does not load draws nothing.
            bmp.draw(oPS, {nX, top - s.h}, {nX + s.w, top});
        }
    }
    if (flag("_HD_FTON")) {
        nX = num("_HD_FRAND");
        nY = num("_HD_FPOS");
        pr::GRASETFONT(oPS, arial(10));
        // Seven lines at 300, 250, ... 0 above _HD_FPOS, all in Arial 10.
        int dy = 300;
        for (const char* n : {"1", "2", "3", "4", "5", "6", "7"}) {
            pr::GRASTRINGAT(oPS, {nX, nY + dy}, text(std::string("_HD_FTEX") + n));
            dy -= 50;
        }
    }
}

void ADRPRINT(pr::PresSpace& oPS) {
    const int nX = num("_HD_ARAND");
    int nY = num("_HD_APOS");
    KeepFont keep(oPS);
    if (flag("_HD_FTABON")) {
        pr::GRASETFONT(oPS, pr::Font{"Helv", 9, false, false});
        // The sender line sits 60 units above the firm line, in Helv 9.
        pr::GRASTRINGAT(oPS, {nX, nY + 310}, plat::TRIM(text("_HD_ABSEND")));
    }
    pr::GRASETFONT(oPS, arial(10));
    pr::GRASTRINGAT(oPS, {nX, nY + 250}, fieldText("FIRM"));
    if (flag("_HD_KDNUM")) {
        const plat::Value ndat = field("NDAT");
        // The customer number stands 700 units right of the firm, on its line.
        pr::GRASTRINGAT(oPS, {nX + 700, nY + 250},
                        "1" + STRNULL(ndat.isNumber() ? ndat.number() : 0, 6));
    }
    pr::GRASTRINGAT(oPS, {nX, nY + 200}, NAMTOK(fieldText("NAME1")));
    pr::GRASTRINGAT(oPS, {nX, nY + 150}, fieldText("NAME2"));
    const std::string name3 = fieldText("NAME3");
    if (!plat::EMPTY(plat::Value(name3))) {
        // One line below NAME2; street and town move down with it.
        nY -= 50;
        pr::GRASTRINGAT(oPS, {nX, nY + 150}, name3);
    }
    pr::GRASTRINGAT(oPS, {nX, nY + 100}, fieldText("STRAS"));
    // Only the last line, postal code and town, is bold.
    pr::GRASETFONT(oPS, arial(11, true));
    // ALLTRIM drops the two joining blanks when OW is empty, so the line then begins with PLZ.
    pr::GRASTRINGAT(oPS, {nX, nY},
                    plat::ALLTRIM(plat::TRIM(fieldText("OW")) + "  " + fieldText("PLZ") + "  " +
                                  fieldText("ORT")));
}

}  // namespace vok
