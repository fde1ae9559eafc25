// The page viewer of the help module: one window of its own that shows the program's HTML help.
//
// The help stays usable while a dialog is up: a dialog is application-modal, and Qt lets input
// through to a window only when it is that modal window or one of its (transient) children. So
// the help window is made a transient child of the newest modal window whenever it is shown and
// whenever a modal window blocks it (Qt tells with WindowBlocked when one appears, and again when
// the one it followed is gone and an older one blocks it).
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextFrame>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "platform/gui/internal.h"
#include "platform/help/help.h"

namespace plat::gui {

namespace {

// Distance kept from the screen's edges, room for a window manager's frame included.
constexpr int kScreenMargin = 32;

void followModal(QWidget* help) {
    QWindow* own = help->windowHandle();
    QWindow* modal = QGuiApplication::modalWindow();
    if (!own || !modal || modal == own || own->transientParent() == modal) return;
    own->setTransientParent(modal);
}

class HelpBrowser : public QTextBrowser {
  public:
    HelpBrowser() {
        setWindowTitle("VOK->ZEM  Hilfe");
        setOpenLinks(true);
        setOpenExternalLinks(false);
        winId();
        windowHandle()->installEventFilter(this);
    }

    // Room below the last section as high as the window, so that every topic can be scrolled to
    // the top of the window, the last ones too.
    void padBottom() {
        QTextFrame* root = document()->rootFrame();
        QTextFrameFormat format = root->frameFormat();
        if (format.bottomMargin() == viewport()->height()) return;
        format.setBottomMargin(viewport()->height());
        root->setFrameFormat(format);
    }

  protected:
    void resizeEvent(QResizeEvent* e) override {
        QTextBrowser::resizeEvent(e);
        padBottom();
    }

    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QTextBrowser::keyPressEvent(e);
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        // Not at once: Qt is still going through its windows for the new modal state.
        if (watched == windowHandle() && e->type() == QEvent::WindowBlocked)
            QTimer::singleShot(0, this, [this] { followModal(this); });
        return QTextBrowser::eventFilter(watched, e);
    }
};

// 640 x 560 where the screen has room, centred on it; never beyond its edges.
void placeOnScreen(QWidget* w) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        w->resize(640, 560);
        return;
    }
    const QRect avail = screen->availableGeometry().adjusted(kScreenMargin, kScreenMargin,
                                                             -kScreenMargin, -kScreenMargin);
    const QSize size(std::min(640, avail.width()), std::min(560, avail.height()));
    w->resize(size);
    w->move(avail.x() + (avail.width() - size.width()) / 2,
            avail.y() + (avail.height() - size.height()) / 2);
}

}  // namespace

void installHelpViewer() {
    setPageViewer([](const std::filesystem::path& page, const std::string& anchor) {
        // Not a window object of ours: its keys and close box stay Qt's own.
        static QPointer<HelpBrowser> browser;
        if (!browser) {
            browser = new HelpBrowser;
            placeOnScreen(browser);
        }
        QUrl url = QUrl::fromLocalFile(QString::fromStdString(page.string()));
        browser->setSource(url);
        if (browser->document()->isEmpty()) return false;
        followModal(browser);
        browser->show();
        browser->raise();
        browser->activateWindow();
        // Once shown, at its own size: the topic's heading goes to the top of the window.
        browser->padBottom();
        if (anchor.empty()) {
            browser->verticalScrollBar()->setValue(0);
        } else {
            browser->scrollToAnchor(QString::fromStdString(anchor));
        }
        return true;
    });
}

}  // namespace plat::gui
