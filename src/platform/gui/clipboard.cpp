/*
 * Moves clipboard text between the program's OEM bytes and the application clipboard's QString.
 */
#include "platform/gui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/gui/internal.h"

namespace plat {

std::optional<std::string> clipboardGetText() {
    const QClipboard* c = QGuiApplication::clipboard();
    if (!c) return std::nullopt;
    const QString t = c->text();
    // A null QString gives nullopt; an empty but non-null text gives an empty string.
    if (t.isNull()) return std::nullopt;
    return gui::qStringToOem(t);
}

void clipboardSetText(std::string_view oemText) {
    if (QClipboard* c = QGuiApplication::clipboard()) c->setText(gui::oemToQString(oemText));
}

}  // namespace plat
