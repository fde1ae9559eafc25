// fontdialog: the font dialog of the GUI class library.
//
// Made with new, given its attributes, created, placed and shown with display(), which returns
// the chosen font or nothing when the user cancels:
//
//     plat::FontDialog dlg;
//     dlg.title = "Schrift";
//     dlg.familyName = "Arial";
//     dlg.nominalPointSize = 8;
//     dlg.create();
//     dlg.setPos({10, 110});
//     if (auto font = dlg.display(plat::MODAL_APPLICATION)) use(font->familyName);
//     dlg.destroy();
//
// Contract:
//  - Family names are the program's: the dialog starts at "Arial" by showing the font that
//    stands in for it, and reports the stand-ins under their original names (Liberation Sans as
//    "Arial", Liberation Serif as "Times New Roman", Liberation Mono as "Courier New"). Other
//    families come back as installed.
//  - display() runs its own modal loop, so everything queued for the program's windows waits
//    until it returns. The host has one set of fonts for screen and printer, so viewPrinterFonts
//    changes nothing.
//  - Texts are German. GUI thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/gui/window.h"

class QFontDialog;

namespace plat {

// The font the user chose.
struct FontChoice {
    std::string familyName;       // UTF-8
    double nominalPointSize = 0;  // points, as the dialog offered them
    bool bold = false;
    bool italic = false;
    bool strikeOut = false;
    bool underscore = false;
};

class FontDialog {
  public:
    // parent and owner: the windows the dialog belongs to (nullptr: none); pos from the bottom
    // left of the screen.
    explicit FontDialog(Window* parent = nullptr, Window* owner = nullptr, Pos pos = {});
    ~FontDialog();
    FontDialog(const FontDialog&) = delete;
    FontDialog& operator=(const FontDialog&) = delete;

    std::string title;
    std::string familyName;
    double nominalPointSize = 0;  // 0: the dialog's default
    bool strikeOut = false;
    bool underscore = false;
    bool viewPrinterFonts = false;

    void create();
    void setPos(Pos pos);
    // Shows the dialog until the user confirms or cancels. modalState MODAL_APPLICATION blocks
    // every other window of the program meanwhile.
    std::optional<FontChoice> display(int modalState = MODAL_APPLICATION);
    void destroy();

    // The Qt dialog while created (tests drive it through its widgets).
    QFontDialog* widget() const { return dialog_.get(); }

  private:
    Window* parent_;
    Window* owner_;
    Pos pos_;
    std::unique_ptr<QFontDialog> dialog_;
};

}  // namespace plat
