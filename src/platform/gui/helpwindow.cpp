// The page viewer of the help module: one window of its own that shows the program's HTML help.
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

#include "platform/gui/internal.h"
#include "platform/help/help.h"

namespace plat::gui {

void installHelpViewer() {
    setPageViewer([](const std::filesystem::path& page, const std::string& anchor) {
        // Not a window object of ours: its keys and close box stay Qt's own.
        static QPointer<QTextBrowser> browser;
        if (!browser) {
            browser = new QTextBrowser;
            browser->setWindowTitle("VOK->ZEM  Hilfe");
            browser->resize(640, 560);
            browser->setOpenLinks(true);
            browser->setOpenExternalLinks(false);
        }
        QUrl url = QUrl::fromLocalFile(QString::fromStdString(page.string()));
        browser->setSource(url);
        if (browser->document()->isEmpty()) return false;
        if (!anchor.empty()) browser->scrollToAnchor(QString::fromStdString(anchor));
        browser->show();
        browser->raise();
        browser->activateWindow();
        return true;
    });
}

}  // namespace plat::gui
