// The printer-font choice: the text it makes, and the font dialog driven as a user would.
#include "settingsdialog/fontsel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QPushButton>
#include <string>

#include "common/xbpget.h"
#include "data/dialog_support.h"
#include "platform/gui/events.h"
#include "platform/value/runtime.h"
#include "support/gui_app.h"

namespace {

// Each case checks three things: fontText always gives 30 characters, they start with the expected
// text, and only blanks follow it. For example, 10.5 with Arial gives "11.Arial" followed by 22
// blanks.
TEST(FontText, SizePointFamilyIn30Characters) {
    struct Case {
        double size;
        std::string family;
        std::string text;  // trimmed
    } cases[] = {
        {8, "Arial", "8.Arial"},
        {9, "Arial", "9.Arial"},  // no leading blank
        {12, "Times New Roman", "12.Times New Roman"},
        {10.5, "Arial", "11.Arial"},  // a fraction is rounded
        {100, "Arial", "100.Arial"},  // does not fit two places: written in full
        {8, "A Family Name Longer Than Thirty", "8.A Family Name Longer Than Th"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string t = vok::fontText(c.size, c.family);
        // The width holds even when the family is cut: "8." plus 28 characters of the long family
        // make 30.
        EXPECT_EQ(t.size(), 30u);
        EXPECT_EQ(t.substr(0, c.text.size()), c.text);
        // Searching for a non-blank after the expected text must find none, so the rest of the
        // text is padding.
        EXPECT_EQ(t.find_first_not_of(' ', c.text.size()), std::string::npos);
    }
}

class FontChoice : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testsupport::startGui(); }
    // A modal dialog holds one entry field whose dataLink works both ways: called with nil it only
    // returns setting_, with anything else it first stores the value there.
    FontChoice() : dlg_(plat::APPDESKTOP(), nullptr, {100, 100}, {400, 200}, {}, true) {
        dlg_.create();
        field_ = dlg_.drawingArea()->add<vok::XBPGET>(plat::Pos{10, 10}, plat::Size{320, 20});
        field_->Picture = "@!";
        field_->dataLink = [this](const plat::Value& x) {
            if (!x.isNil()) setting_ = x;
            return setting_;
        };
        field_->create();
        // With no argument, SETDATA fills the field through dataLink from setting_, so the field
        // starts at "8.ARIAL" padded.
        field_->SETDATA();
    }
    // Once the font dialog is up, hands it to fn.
    static void whenFontDialog(std::function<void(QFontDialog*)> fn) {
        // whenTrue waits until the active modal widget is a font dialog. It must be set up before
        // FONTSEL, which blocks while its dialog runs.
        testsupport::whenTrue(
            [] { return qobject_cast<QFontDialog*>(QApplication::activeModalWidget()) != nullptr; },
            [fn] { fn(qobject_cast<QFontDialog*>(QApplication::activeModalWidget())); });
    }
    static QPushButton* buttonOf(QFontDialog* fd, QDialogButtonBox::StandardButton which) {
        return fd->findChild<QDialogButtonBox*>()->button(which);
    }

    // "8.ARIAL" has 7 characters, and 23 blanks bring it to the 30 that fontText writes.
    plat::Value setting_{std::string("8.ARIAL") + std::string(23, ' ')};
    plat::Dialog dlg_;
    vok::XBPGET* field_ = nullptr;
};

TEST_F(FontChoice, CancelLeavesTheField) {
    field_->SETDATA(plat::Value(std::string("12.SYSTEM")));
    std::string title, start;
    whenFontDialog([&](QFontDialog* fd) {
        title = fd->windowTitle().toStdString();
        start = fd->currentFont().family().toStdString() + " " +
                std::to_string(fd->currentFont().pointSize());
        testsupport::keyToModal(Qt::Key_Escape);
    });
    // Escape, sent from the callback above, cancels the font dialog, so FONTSEL returns with the
    // field untouched.
    vok::FONTSEL(&dlg_, field_);
    EXPECT_EQ(title, "Schrift Auswahl zum Listen-Druck:");
    EXPECT_EQ(start, "Liberation Sans 8");  // Arial 8, whatever the field held
    EXPECT_EQ(plat::TRIM(field_->editBuffer()), "12.SYSTEM");
}

TEST_F(FontChoice, ChoiceIsShownButNotTaken) {
    std::string ok;
    whenFontDialog([&](QFontDialog* fd) {
        fd->setCurrentFont(QFont("Liberation Serif", 9));
        QPushButton* b = buttonOf(fd, QDialogButtonBox::Ok);
        ok = b->text().remove('&').toStdString();
        testsupport::clickButton(b);
    });
    vok::FONTSEL(&dlg_, field_);
    EXPECT_EQ(ok, "OK");
    // The chosen serif font at 9 points is written into the edit buffer as TIMES NEW ROMAN, in
    // fontText's 30-character form.
    EXPECT_EQ(field_->editBuffer(), vok::fontText(9, "TIMES NEW ROMAN"));
    EXPECT_EQ(plat::TRIM(setting_.text()), "8.ARIAL");  // the caller takes the value, or not
    // GETDATA returns what the edit buffer now holds, even though setting_ still had the old value
    // one line above.
    EXPECT_EQ(plat::TRIM(field_->GETDATA().text()), "9.TIMES NEW ROMAN");
}

}  // namespace
