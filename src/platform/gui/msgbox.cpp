/*
 * Shows modal Qt message boxes through four entry points and records each one for tests.
 * CONFIRMBOX first turns a button-set code into German captions, answer codes and Qt roles with
 * choicesOf. Every entry point then goes through runBox, which builds the QMessageBox and returns
 * the index of the pressed button. All four share gNextAnswer, gLast and gCount: each call bumps
 * the count and stores its record. If setNextAnswer queued an answer, the call then consumes it
 * and returns without showing a box, so the answer must be set before the call it is meant for.
 */
#include "platform/gui/msgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <optional>

#include "platform/gui/events.h"
#include "platform/gui/window.h"

namespace plat {
namespace {

// Set by setNextAnswer and cleared by the next box of any kind, so one queued answer serves
// exactly one box.
std::optional<int> gNextAnswer;
// Overwritten by every box call, shown or answered, before the box runs.
MessageBoxRecord gLast;
int gCount = 0;

struct Choice {
    const char* caption;
    int answer;
    QMessageBox::ButtonRole role;
};

// The order of the entries is the order of the buttons in the box, and it fixes the index that
// MB_DEFBUTTON2 and MB_DEFBUTTON3 pick. Any other code, MB_OK included, gives a single OK.
std::vector<Choice> choicesOf(int buttons) {
    switch (buttons) {
        case MB_OKCANCEL:
            return {{"OK", MBID_OK, QMessageBox::AcceptRole},
                    {"Abbrechen", MBID_CANCEL, QMessageBox::RejectRole}};
        case MB_ABORTRETRYIGNORE:
            return {{"Abbrechen", MBID_ABORT, QMessageBox::RejectRole},
                    {"Wiederholen", MBID_RETRY, QMessageBox::AcceptRole},
                    {"Ignorieren", MBID_IGNORE, QMessageBox::AcceptRole}};
        case MB_YESNOCANCEL:
            return {{"Ja", MBID_YES, QMessageBox::YesRole},
                    {"Nein", MBID_NO, QMessageBox::NoRole},
                    {"Abbrechen", MBID_CANCEL, QMessageBox::RejectRole}};
        case MB_YESNO:
            return {{"Ja", MBID_YES, QMessageBox::YesRole}, {"Nein", MBID_NO, QMessageBox::NoRole}};
        case MB_RETRYCANCEL:
            return {{"Wiederholen", MBID_RETRY, QMessageBox::AcceptRole},
                    {"Abbrechen", MBID_CANCEL, QMessageBox::RejectRole}};
        default:
            return {{"OK", MBID_OK, QMessageBox::AcceptRole}};
    }
}

// Falls back to the application window when owner is null or no longer live. Returns the owner's
// top-level widget, or nullptr for an unparented box when there is no widget.
QWidget* ownerWidget(Window* owner) {
    if (!owner || !Window::alive(owner)) owner = SETAPPWINDOW();
    if (!owner || !owner->widget()) return nullptr;
    return owner->widget()->window();
}

QMessageBox::Icon iconOf(int style) {
    // Only the icon bits are compared, so other flags in the same style do not disturb the match:
    // 4096|48 gives Warning.
    switch (style & 0xF0) {
        case MB_ICONHAND:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONEXCLAMATION:
            return QMessageBox::Warning;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// A button's text for Qt: the standard answers carry their first letter as mnemonic, so that
// Alt+letter and (in the box) the plain letter press them; "~" marks one in other captions.
QString buttonText(const std::string& caption) {
    static const char* const kStandard[] = {"OK",         "Abbrechen", "Wiederholen",
                                            "Ignorieren", "Ja",        "Nein"};
    // Only an exact match gets the first-letter mnemonic; "ok" falls through to the tilde rule.
    for (const char* name : kStandard)
        if (caption == name) return "&" + QString::fromStdString(caption);
    QString s = QString::fromStdString(caption);
    // Literal ampersands are doubled first so that only the tildes become mnemonic markers: "A&B
    // ~Weiter" becomes "A&&B &Weiter", shown as "A&B Weiter" with W underlined.
    s.replace('&', "&&");
    s.replace('~', '&');
    return s;
}

// Shows a box with the given captions; returns the index of the pressed one, -1 if none.
int runBox(Window* owner, const std::string& text, const std::string& title,
           const std::vector<std::string>& captions,
           const std::vector<QMessageBox::ButtonRole>& roles, int defaultIndex, int escapeIndex,
           QMessageBox::Icon icon) {
    QMessageBox box(ownerWidget(owner));
    box.setWindowTitle(QString::fromStdString(title));
    // A CR breaks the line, as in the program's static texts.
    QString shown = QString::fromStdString(text);
    // CRLF is replaced first, so the pair gives one line break, not two.
    shown.replace("\r\n", "\n");
    shown.replace('\r', '\n');
    box.setText(shown);
    // Plain text keeps anything that looks like markup literal.
    box.setTextFormat(Qt::PlainText);
    box.setIcon(icon);
    box.setWindowModality(Qt::ApplicationModal);
    std::vector<QPushButton*> buttons;
    // roles is indexed in step with captions, so it must be at least as long.
    for (size_t i = 0; i < captions.size(); ++i)
        buttons.push_back(box.addButton(buttonText(captions[i]), roles[i]));
    // Out-of-range indexes, such as -1 for "none", leave Qt's own choice in place.
    if (defaultIndex >= 0 && defaultIndex < static_cast<int>(buttons.size())) {
        box.setDefaultButton(buttons[defaultIndex]);
        buttons[defaultIndex]->setFocus();
    }
    if (escapeIndex >= 0 && escapeIndex < static_cast<int>(buttons.size()))
        box.setEscapeButton(buttons[escapeIndex]);
    // The focus widget is saved before exec and restored after it, so the keyboard focus goes back
    // to where it was.
    QWidget* focus = QApplication::focusWidget();
    box.exec();
    if (focus) focus->setFocus(Qt::OtherFocusReason);
    // clickedButton matches none of ours when the box was closed without a button, which gives -1.
    for (size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    return -1;
}

}  // namespace

int CONFIRMBOX(Window* owner, const std::string& text, const std::string& title, int buttons,
               int style, int defaultButton) {
    const std::vector<Choice> choices = choicesOf(buttons);
    std::vector<std::string> captions;
    std::vector<QMessageBox::ButtonRole> roles;
    int escape = -1;
    for (size_t i = 0; i < choices.size(); ++i) {
        captions.emplace_back(choices[i].caption);
        roles.push_back(choices[i].role);
        // Esc presses Cancel. A set without Cancel, such as MB_YESNO, keeps -1.
        if (choices[i].answer == MBID_CANCEL) escape = static_cast<int>(i);
    }
    if (choices.size() == 1) escape = 0;
    // MB_DEFBUTTON2 (256) gives index 1 and MB_DEFBUTTON3 (512) gives 2. Any other value gives 0.
    int def = defaultButton == MB_DEFBUTTON3 ? 2 : defaultButton == MB_DEFBUTTON2 ? 1 : 0;
    // MB_DEFBUTTON3 on a two-button set falls back to the first button.
    if (def >= static_cast<int>(choices.size())) def = 0;
    ++gCount;
    gLast = MessageBoxRecord{"CONFIRMBOX", text, title, captions, style, def + 1};
    if (gNextAnswer) {
        // A queued answer is returned as it is, without checking it against the button set.
        const int a = *gNextAnswer;
        gNextAnswer.reset();
        return a;
    }
    const int pressed = runBox(owner, text, title, captions, roles, def, escape, iconOf(style));
    // Closed without a button: the result is the escape button's answer, or MBID_CANCEL when there
    // is none, as for an MB_YESNO box.
    if (pressed < 0) return escape >= 0 ? choices[escape].answer : MBID_CANCEL;
    return choices[pressed].answer;
}

void MSGBOX(const std::string& text, const std::string& title) {
    ++gCount;
    gLast = MessageBoxRecord{"MSGBOX", text, title, {"OK"}, 0, 1};
    // A queued answer still counts as consumed even though MSGBOX returns nothing.
    if (gNextAnswer) {
        gNextAnswer.reset();
        return;
    }
    runBox(nullptr, text, title, {"OK"}, {QMessageBox::AcceptRole}, 0, 0, QMessageBox::NoIcon);
}

int ALERT(const std::string& text, const std::vector<std::string>& buttons) {
    std::string shown = text;
    // The semicolons are replaced before recording, so the record holds the text with its line
    // breaks.
    for (char& c : shown)
        if (c == ';') c = '\n';
    std::vector<std::string> captions = buttons.empty() ? std::vector<std::string>{"OK"} : buttons;
    ++gCount;
    gLast = MessageBoxRecord{"ALERT", shown, "", captions, 0, 1};
    if (gNextAnswer) {
        const int a = *gNextAnswer;
        gNextAnswer.reset();
        return a;
    }
    std::vector<QMessageBox::ButtonRole> roles(captions.size(), QMessageBox::AcceptRole);
    // Only a single button doubles as the escape button. With more buttons, Esc or the close box
    // yields -1.
    const int pressed = runBox(nullptr, shown, "", captions, roles, 0,
                               captions.size() == 1 ? 0 : -1, QMessageBox::Warning);
    // -1 becomes 0 for "closed without a button", and index 0 becomes button 1.
    return pressed + 1;
}

int messageBox(Window* owner, const std::string& text, const std::string& title,
               const std::vector<std::string>& buttons, int defaultButton, int escapeButton,
               int iconStyle) {
    ++gCount;
    gLast = MessageBoxRecord{"messageBox", text, title, buttons, iconStyle, defaultButton};
    if (gNextAnswer) {
        const int a = *gNextAnswer;
        gNextAnswer.reset();
        return a;
    }
    std::vector<QMessageBox::ButtonRole> roles(buttons.size(), QMessageBox::AcceptRole);
    // The 1-based numbers become indexes, so 0 becomes -1, meaning none. The -1 result becomes 0
    // after the +1.
    return runBox(owner, text, title, buttons, roles, defaultButton - 1, escapeButton - 1,
                  iconOf(iconStyle)) +
           1;
}

void setNextAnswer(int answer) { gNextAnswer = answer; }
const MessageBoxRecord& lastMessageBox() { return gLast; }
int messageBoxCount() { return gCount; }

}  // namespace plat
