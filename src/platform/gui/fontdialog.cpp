/*
 * Shows Qt's font dialog for the program and turns the user's choice into a FontChoice. create()
 * builds the dialog lazily, picks the top-level widget of a live owner or parent, fills in the
 * current font and places the dialog. display() runs the dialog modally and maps the chosen family
 * back to the name the program uses. Qt's German texts are loaded once for the whole process.
 */
#include "platform/gui/fontdialog.h"

#include <QApplication>
#include <QFontDialog>
#include <QLibraryInfo>
#include <QTranslator>

#include "platform/gui/fonts.h"
#include "platform/gui/internal.h"

namespace plat {
namespace {

// Qt's own dialogs speak German once its translation is loaded (package qt6-translations-l10n);
// without it they stay English, which is no reason to fail.
void loadGermanQtTexts() {
    // The static flag makes a failed load count too, so it is attempted only once per process.
    static bool tried = false;
    if (tried) return;
    tried = true;
    // The application object owns the translator once it is installed; a translator that fails to
    // load is deleted right away.
    auto* tr = new QTranslator(QCoreApplication::instance());
    if (tr->load(QLocale(QLocale::German, QLocale::Germany), "qtbase", "_",
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(tr);
    } else {
        delete tr;
    }
}

// The stand-ins that compoundFont() puts in place of the original families, the other way round.
std::string programFamily(const QString& family) {
    // Maps three substitute families back to the names the program knows; any other family passes
    // through unchanged.
    if (family.compare("Liberation Sans", Qt::CaseInsensitive) == 0) return "Arial";
    if (family.compare("Liberation Serif", Qt::CaseInsensitive) == 0) return "Times New Roman";
    if (family.compare("Liberation Mono", Qt::CaseInsensitive) == 0) return "Courier New";
    return family.toStdString();
}

}  // namespace

FontDialog::FontDialog(Window* parent, Window* owner, Pos pos)
    : parent_(parent), owner_(owner), pos_(pos) {}

FontDialog::~FontDialog() { destroy(); }

void FontDialog::create() {
    if (dialog_) return;
    loadGermanQtTexts();
    // An owner that no longer exists is ignored. The desktop is never used as a parent for the
    // dialog, which then has no parent widget at all.
    Window* o = owner_ && Window::alive(owner_) ? owner_ : nullptr;
    if (!o && parent_ && parent_ != APPDESKTOP() && Window::alive(parent_)) o = parent_;
    QWidget* ow = o && o->widget() ? o->widget()->window() : nullptr;
    dialog_ = std::make_unique<QFontDialog>(ow);
    // The dialog is Qt's own widget dialog, so the loaded translation applies to it and its size
    // is known before it is shown.
    dialog_->setOption(QFontDialog::DontUseNativeDialog);
    dialog_->setWindowTitle(QString::fromStdString(title));
    QFont start = compoundFont("8." + (familyName.empty() ? std::string("Arial") : familyName));
    // A size of 0 or below starts the dialog at 8 points.
    start.setPointSizeF(nominalPointSize > 0 ? nominalPointSize : 8);
    start.setStrikeOut(strikeOut);
    start.setUnderline(underscore);
    dialog_->setCurrentFont(start);
    setPos(pos_);
}

void FontDialog::setPos(Pos pos) {
    pos_ = pos;
    if (!dialog_) return;
    dialog_->adjustSize();  // the size it will show with
    const QSize s = dialog_->size();
    // topLevelOrigin converts the program's bottom-left position, using the size measured just
    // above.
    dialog_->move(gui::topLevelOrigin(pos, {s.width(), s.height()}));
}

std::optional<FontChoice> FontDialog::display(int modalState) {
    if (!dialog_) create();
    dialog_->setWindowModality(modalState == MODAL_APPLICATION ? Qt::ApplicationModal
                                                               : Qt::WindowModal);
    // exec() moves the focus into the dialog; the previous focus widget is restored afterwards,
    // whatever the answer.
    QWidget* focus = QApplication::focusWidget();
    const int answer = dialog_->exec();
    if (focus) focus->setFocus(Qt::OtherFocusReason);
    // Closing or cancelling gives no choice.
    if (answer != QDialog::Accepted) return std::nullopt;
    const QFont f = dialog_->selectedFont();
    FontChoice c;
    c.familyName = programFamily(f.family());
    c.nominalPointSize = f.pointSizeF();
    c.bold = f.bold();
    c.italic = f.italic();
    c.strikeOut = f.strikeOut();
    c.underscore = f.underline();
    return c;
}

void FontDialog::destroy() { dialog_.reset(); }

}  // namespace plat
