#include "forms/helpviewer.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMargins>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <functional>

#include "forms/accessibility.h"
#include "forms/keys.h"
#include "forms/placement.h"

namespace tally::forms {

namespace {

const char* const kBuiltInGuide = "qrc:/help/index.html";

QToolButton* findButton(const char* name, const QString& text, const QString& accessible) {
    auto* b = new QToolButton;
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setAccessibleName(accessible);
    b->setAutoRaise(true);
    return b;
}

// The least size the window takes beside the window that asked, rather than lie over it.
constexpr QSize kLeastBeside{320, 240};
// Pixels between the window that asked and the help window.
constexpr int kGap = 8;

QMargins frameOf(const QWidget* w) {
    const QRect frame = w->frameGeometry();
    const QRect inner = w->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// The window manager's frame around `window`: its own once it has been on screen, else that
// of a framed window of the program (the main window's title bar and borders).
QMargins frameAround(const QWidget* window) {
    if (const QMargins own = frameOf(window); !own.isNull()) {
        return own;
    }
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (const QMargins other = frameOf(w); w->isVisible() && !other.isNull()) {
            return other;
        }
    }
    return {};
}

}  // namespace

// A dialog-type window, as X11 window managers are told the owner of those alone; it keeps
// the title bar buttons of an ordinary window.
HelpViewer::HelpViewer(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      browser_(new QTextBrowser),
      findBar_(new QWidget),
      findText_(new QLineEdit),
      findNote_(new QLabel) {
    installFormAccessibility();
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(tr("Tallymoor Help"));
    setHelpSection(this, QStringLiteral("helpfile"));
    browser_->setObjectName(QStringLiteral("HelpBrowser"));
    browser_->setAccessibleName(tr("User guide"));
    browser_->setOpenExternalLinks(false);

    findBar_->setObjectName(QStringLiteral("HelpFindBar"));
    auto* label = new QLabel(tr("&Find:"));
    label->setObjectName(QStringLiteral("HelpFindLabel"));
    label->setBuddy(findText_);
    findText_->setObjectName(QStringLiteral("HelpFindText"));
    findText_->setAccessibleName(tr("Find in the guide"));
    findText_->setClearButtonEnabled(true);
    findText_->installEventFilter(this);
    auto* previous = findButton("HelpFindPrevious", tr("Previous"), tr("Find previous"));
    auto* next = findButton("HelpFindNext", tr("Next"), tr("Find next"));
    auto* close = findButton("HelpFindClose", tr("Close"), tr("Close the find bar"));
    findNote_->setObjectName(QStringLiteral("HelpFindNote"));
    findNote_->setAccessibleName(tr("Find result"));
    auto* bar = new QHBoxLayout(findBar_);
    bar->setContentsMargins(6, 3, 6, 3);
    bar->addWidget(label);
    bar->addWidget(findText_, 1);
    bar->addWidget(previous);
    bar->addWidget(next);
    bar->addWidget(findNote_, 1);
    bar->addWidget(close);
    findBar_->hide();

    connect(previous, &QToolButton::clicked, this, &HelpViewer::findPrevious);
    connect(next, &QToolButton::clicked, this, &HelpViewer::findNext);
    connect(close, &QToolButton::clicked, this, &HelpViewer::closeFind);
    // Typing looks again from where the current match begins, so the match grows with it.
    connect(findText_, &QLineEdit::textEdited, this, [this] { find(false, true); });

    auto shortcut = [this](const QKeySequence& keys, const std::function<void()>& run) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, run);
    };
    shortcut(QKeySequence::Find, [this] { startFind(); });
    // F3 and Shift+F3 repeat the find, opening the bar when it is closed.
    shortcut(QKeySequence::FindNext, [this] {
        findBar_->show();
        findNext();
    });
    shortcut(QKeySequence::FindPrevious, [this] {
        findBar_->show();
        findPrevious();
    });
    shortcut(QKeySequence(Qt::Key_Escape), [this] { escape(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(browser_, 1);
    layout->addWidget(findBar_);
    resize(kLargestSize);
}

QSize HelpViewer::openingSize(const QRect& available) {
    return {std::min(kLargestSize.width(), available.width() * 9 / 10),
            std::min(kLargestSize.height(), available.height() * 9 / 10)};
}

void HelpViewer::showGuide(const QString& helpFile, QWidget* owner, const QString& section) {
    const QFileInfo info(helpFile);
    const QString suffix = info.suffix().toLower();
    QUrl source(QString::fromLatin1(kBuiltInGuide));
    if (info.isFile() && (suffix == QLatin1String("html") || suffix == QLatin1String("htm") ||
                          suffix == QLatin1String("txt"))) {
        source = QUrl::fromLocalFile(info.absoluteFilePath());
    }
    if (browser_->source().adjusted(QUrl::RemoveFragment) != source) {
        browser_->setSource(source);
    }
    if (!isVisible()) {
        create();
        if (owner != nullptr && owner->window() != this) {
            QWidget* ownerWindow = owner->window();
            if (ownerWindow->windowHandle() == nullptr) {
                (void)ownerWindow->winId();  // creates its window
            }
            windowHandle()->setTransientParent(ownerWindow->windowHandle());
        }
        placeOnScreen(owner);
    }
    show();
    // At the section asked for, or at the top, also when the guide was open elsewhere; once
    // shown, so that the page is laid out at the window's width.
    if (section.isEmpty()) {
        browser_->verticalScrollBar()->setValue(0);
    } else {
        browser_->scrollToAnchor(section);
    }
    raise();
    activateWindow();
}

void HelpViewer::placeOnScreen(QWidget* owner) {
    QScreen* screen = owner != nullptr ? owner->screen() : this->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    if (windowHandle() != nullptr) {
        windowHandle()->setScreen(screen);
    }
    // The size that fits, unless the user resized the window since it last opened: that size
    // is kept while it fits the screen it opens on.
    const bool userSize = placed_ && size() != placedSize_ && size().width() <= available.width() &&
                          size().height() <= available.height();
    const QSize wanted = userSize ? size() : openingSize(available);
    placed_ = true;
    if (owner == nullptr) {
        QRect place(QPoint(0, 0), wanted);
        place.moveCenter(available.center());
        setGeometry(place);
        placedSize_ = size();
        return;
    }
    // Beside the window that asked, on the side with room, so that it covers nothing of it,
    // nor of the window that one belongs to (a form, beside its Find window).
    QRect asked = owner->window()->frameGeometry();
    for (const QWidget* w = owner->window(); w->parentWidget() != nullptr;) {
        w = w->parentWidget()->window();
        asked |= w->frameGeometry();
    }
    const QMargins frame = frameAround(this);
    const QSize framing(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize least = userSize ? wanted : kLeastBeside.boundedTo(wanted);
    const QRect outer = besideWindow(asked, wanted + framing, least + framing, available, kGap);
    // The window within its frame: the frame, title bar included, lies in the place found.
    setGeometry(outer.marginsRemoved(frame));
    placedSize_ = size();
}

QString HelpViewer::currentSource() const {
    return browser_->source().toString();
}

void HelpViewer::startFind() {
    findBar_->show();
    findText_->setFocus(Qt::ShortcutFocusReason);
    findText_->selectAll();
}

bool HelpViewer::findNext() {
    return find(false, false);
}

bool HelpViewer::findPrevious() {
    return find(true, false);
}

bool HelpViewer::find(bool backward, bool fromSelectionStart) {
    const QString text = findText_->text();
    const QTextCursor before = browser_->textCursor();
    if (text.isEmpty()) {
        findNote_->clear();
        QTextCursor collapsed = before;
        collapsed.clearSelection();
        browser_->setTextCursor(collapsed);
        return false;
    }
    if (fromSelectionStart) {
        QTextCursor start = before;
        start.setPosition(before.selectionStart());
        browser_->setTextCursor(start);
    }
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    if (browser_->find(text, flags)) {
        findNote_->clear();
        return true;
    }
    QTextCursor wrap(browser_->document());
    wrap.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    browser_->setTextCursor(wrap);
    if (browser_->find(text, flags)) {
        findNote_->setText(backward ? tr("Continued from the end") : tr("Continued from the top"));
        return true;
    }
    // Nothing found: the last match stays selected.
    browser_->setTextCursor(before);
    findNote_->setText(tr("Not found"));
    return false;
}

void HelpViewer::closeFind() {
    findBar_->hide();
    findNote_->clear();
    browser_->setFocus(Qt::OtherFocusReason);
}

void HelpViewer::escape() {
    // Esc in the find bar closes the bar; anywhere else it closes the window.
    if (findBar_->isVisible() && findBar_->isAncestorOf(QApplication::focusWidget())) {
        closeFind();
    } else {
        close();
    }
}

bool HelpViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == findText_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            find((key->modifiers() & Qt::ShiftModifier) != 0, false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tally::forms
