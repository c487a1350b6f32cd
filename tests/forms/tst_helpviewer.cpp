// The help window: opens at a size that fits its screen, belongs to the window that asked,
// closes with Esc, and finds text in the guide with Ctrl+F. Run twice by ctest: at the
// offscreen screen's own scale and at QT_SCALE_FACTOR=2, where the screen is half as large.
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>
#include <QWindow>
#include <QtTest>
#include <memory>

#include "forms/helpviewer.h"
#include "support/waits.h"

using tally::forms::HelpViewer;
using tally::testsupport::kWaitMs;

namespace {

// The built-in guide, as the main window's help shows it (the Windows Help file is missing).
const QString kHelpFile = QStringLiteral("/nonexistent/Tally.hlp");

QRect availableGeometry() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

struct Shown {
    std::unique_ptr<QWidget> owner = std::make_unique<QWidget>();
    std::unique_ptr<HelpViewer> viewer = std::make_unique<HelpViewer>();
    QTextBrowser* browser = nullptr;
    QLineEdit* text = nullptr;
    QLabel* note = nullptr;

    // placeOwner: the owner at 10, 10, 200 x 150; else where the caller put it.
    bool show(bool placeOwner = true) {
        owner->setObjectName(QStringLiteral("Form1"));
        if (placeOwner) {
            owner->setGeometry(10, 10, 200, 150);
        }
        owner->show();
        viewer->showGuide(kHelpFile, owner.get());
        browser = viewer->findChild<QTextBrowser*>(QStringLiteral("HelpBrowser"));
        text = viewer->findChild<QLineEdit*>(QStringLiteral("HelpFindText"));
        note = viewer->findChild<QLabel*>(QStringLiteral("HelpFindNote"));
        return browser != nullptr && text != nullptr && note != nullptr &&
               QTest::qWaitForWindowActive(viewer.get(), kWaitMs);
    }
    QString selected() const { return browser->textCursor().selectedText(); }
    int at() const { return browser->textCursor().selectionStart(); }
};

QString accessibleName(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface != nullptr ? iface->text(QAccessible::Name) : QString();
}

}  // namespace

class HelpViewerTest : public QObject {
    Q_OBJECT

private slots:
    void openingSizeIsAShareOfTheScreenAtMostTheLargest_data();
    void openingSizeIsAShareOfTheScreenAtMostTheLargest();
    void opensBesideTheWindowThatAsked_data();
    void opensBesideTheWindowThatAsked();
    void opensBesideAWindowAndTheOneItBelongsTo();
    void opensAtTheSectionAsked();
    void userSizeIsKeptWhileItFitsAndNothingOutlivesTheWindow();
    void escClosesTheWindow();
    void ctrlFFindsTextInTheGuide();
    void findBarControlsHaveNamesAndEscClosesTheBarFirst();
};

void HelpViewerTest::openingSizeIsAShareOfTheScreenAtMostTheLargest_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("size");
    QTest::newRow("a large screen: the largest size") << QRect(0, 0, 1920, 1050) << QSize(720, 640);
    QTest::newRow("1600x1200 at scale 2: nine tenths of the height")
        << QRect(0, 0, 800, 570) << QSize(720, 513);
    QTest::newRow("a small screen: nine tenths each way")
        << QRect(0, 0, 640, 480) << QSize(576, 432);
    QTest::newRow("a second screen beside the first: its own size counts")
        << QRect(1920, 0, 1024, 600) << QSize(720, 540);
}

void HelpViewerTest::openingSizeIsAShareOfTheScreenAtMostTheLargest() {
    QFETCH(QRect, available);
    QFETCH(QSize, size);
    QCOMPARE(HelpViewer::openingSize(available), size);
}

// Beside the window that asked, on the side with room, inside the screen, at the fitting size
// or what that side gives (never less than a usable least), never over the window while a
// side has that room; it belongs to the window that asked.
void HelpViewerTest::opensBesideTheWindowThatAsked_data() {
    QTest::addColumn<QRect>("owner");  // as a share of the screen: x, y, width, height in %
    QTest::addColumn<QString>("side");
    QTest::newRow("a small window: to its right") << QRect(1, 1, 5, 5) << "right";
    // Each leaves room for the least size on its side even on the half-size screen (scale 2).
    QTest::newRow("a tall window at the left: to its right") << QRect(1, 1, 12, 98) << "right";
    QTest::newRow("a tall window at the right: to its left") << QRect(87, 1, 12, 98) << "left";
    QTest::newRow("a wide window at the top: under it") << QRect(1, 1, 98, 29) << "below";
    QTest::newRow("a wide window at the bottom: above it") << QRect(1, 70, 98, 29) << "above";
    QTest::newRow("a window filling the screen: inside the screen, over it")
        << QRect(0, 0, 100, 100) << "over";
}

void HelpViewerTest::opensBesideTheWindowThatAsked() {
    QFETCH(QRect, owner);
    QFETCH(QString, side);
    const QRect available = availableGeometry();
    Shown s;
    s.owner->setGeometry(available.x() + available.width() * owner.x() / 100,
                         available.y() + available.height() * owner.y() / 100,
                         available.width() * owner.width() / 100,
                         available.height() * owner.height() / 100);
    QVERIFY(s.show(false));
    const QRect help = s.viewer->frameGeometry();
    const QRect asked = s.owner->frameGeometry();
    const QString where = QStringLiteral("%1,%2 %3x%4 beside %5,%6 %7x%8 on %9x%10")
                              .arg(help.x())
                              .arg(help.y())
                              .arg(help.width())
                              .arg(help.height())
                              .arg(asked.x())
                              .arg(asked.y())
                              .arg(asked.width())
                              .arg(asked.height())
                              .arg(available.width())
                              .arg(available.height());
    QVERIFY2(available.contains(help), qPrintable(where));
    const QSize opening = HelpViewer::openingSize(available);
    QVERIFY2(s.viewer->width() <= opening.width() && s.viewer->height() <= opening.height(),
             qPrintable(where));
    QVERIFY2(s.viewer->width() >= std::min(320, opening.width()) &&
                 s.viewer->height() >= std::min(240, opening.height()),
             qPrintable(where));
    if (side == QLatin1String("right")) {
        QVERIFY2(help.left() > asked.right(), qPrintable(where));
    } else if (side == QLatin1String("left")) {
        QVERIFY2(help.right() < asked.left(), qPrintable(where));
    } else if (side == QLatin1String("below")) {
        QVERIFY2(help.top() > asked.bottom(), qPrintable(where));
    } else if (side == QLatin1String("above")) {
        QVERIFY2(help.bottom() < asked.top(), qPrintable(where));
    }
    QCOMPARE(s.viewer->windowHandle()->transientParent(), s.owner->windowHandle());
    QVERIFY(s.viewer->windowTitle().contains(QStringLiteral("Help")));
}

// Asked from a window that belongs to another (a form's Find window, under the form), it covers
// neither of them.
void HelpViewerTest::opensBesideAWindowAndTheOneItBelongsTo() {
    const QRect available = availableGeometry();
    QWidget form;
    form.setGeometry(available.x() + 2, available.y() + 2, available.width() / 8,
                     available.height() / 2);
    form.show();
    // Narrower than the form, so that the room beside it alone lies beside the form too.
    QDialog find(&form);
    find.setGeometry(form.x(), form.geometry().bottom() + 10, form.width() / 4, 40);
    find.show();
    HelpViewer viewer;
    viewer.showGuide(kHelpFile, &find);
    QVERIFY(!viewer.frameGeometry().intersects(find.frameGeometry()));
    QVERIFY(!viewer.frameGeometry().intersects(form.frameGeometry()));
    QVERIFY(available.contains(viewer.frameGeometry()));
}

// F1 opens the guide at the section of the window that asked; Help, at the beginning.
void HelpViewerTest::opensAtTheSectionAsked() {
    Shown s;
    QVERIFY(s.show());
    QScrollBar* bar = s.browser->verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    s.viewer->showGuide(kHelpFile, s.owner.get(), QStringLiteral("calculators"));
    const int calculators = bar->value();
    QVERIFY(calculators > 0);
    // The section's heading is at the top of the page shown.
    const QPoint top(8, 8);
    QVERIFY2(
        s.browser->cursorForPosition(top).block().text().contains(QStringLiteral("calculators")),
        qPrintable(s.browser->cursorForPosition(top).block().text()));
    s.viewer->showGuide(kHelpFile, s.owner.get(), QStringLiteral("editors"));
    QVERIFY(bar->value() > 0 && bar->value() < calculators);
    s.viewer->showGuide(kHelpFile, s.owner.get());
    QCOMPARE(bar->value(), 0);
}

void HelpViewerTest::userSizeIsKeptWhileItFitsAndNothingOutlivesTheWindow() {
    Shown s;
    QVERIFY(s.show());
    const QSize opening = s.viewer->size();
    const QSize smaller = opening - QSize(40, 30);
    s.viewer->resize(smaller);
    s.viewer->close();
    QVERIFY(!s.viewer->isVisible());
    s.viewer->showGuide(kHelpFile, s.owner.get());
    QCOMPARE(s.viewer->size(), smaller);
    // A size that no longer fits the screen is fitted again.
    s.viewer->close();
    s.viewer->resize(availableGeometry().size() + QSize(100, 100));
    s.viewer->showGuide(kHelpFile, s.owner.get());
    QCOMPARE(s.viewer->size(), opening);
    // A new window, as in the next run, starts from the fitting size: nothing is kept.
    Shown next;
    QVERIFY(next.show());
    QCOMPARE(next.viewer->size(), opening);
}

void HelpViewerTest::escClosesTheWindow() {
    Shown s;
    QVERIFY(s.show());
    QTest::keyClick(s.browser, Qt::Key_Escape);
    QVERIFY(!s.viewer->isVisible());
    // Shown again, it is the same guide.
    s.viewer->showGuide(kHelpFile, s.owner.get());
    QVERIFY(s.viewer->isVisible());
    QCOMPARE(s.viewer->currentSource(), QStringLiteral("qrc:/help/index.html"));
}

void HelpViewerTest::ctrlFFindsTextInTheGuide() {
    Shown s;
    QVERIFY(s.show());
    QVERIFY(s.browser->toPlainText().contains(QStringLiteral("tallydb")));
    QVERIFY(!s.text->isVisible());

    QTest::keyClick(s.browser, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(s.text->isVisible());
    QVERIFY(s.text->hasFocus());
    // Typing finds as it goes, without regard to case.
    QTest::keyClicks(s.text, QStringLiteral("TALLYDB"));
    QCOMPARE(s.selected(), QStringLiteral("tallydb"));
    const int first = s.at();
    QVERIFY(s.note->text().isEmpty());

    // Enter goes on to the next match, Shift+Enter back, F3 on again.
    QTest::keyClick(s.text, Qt::Key_Return);
    const int second = s.at();
    QVERIFY(second > first);
    QCOMPARE(s.selected().toLower(), QStringLiteral("tallydb"));
    QTest::keyClick(s.text, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(s.at(), first);
    QTest::keyClick(s.text, Qt::Key_F3);
    QCOMPARE(s.at(), second);

    // Going back past the first match wraps to the last one, and says so.
    QTest::keyClick(s.text, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(s.text, Qt::Key_Return, Qt::ShiftModifier);
    QVERIFY(s.at() > second);
    QCOMPARE(s.note->text(), QStringLiteral("Continued from the end"));
    QTest::keyClick(s.text, Qt::Key_Return);
    QCOMPARE(s.at(), first);
    QCOMPARE(s.note->text(), QStringLiteral("Continued from the top"));

    // Text that is not there leaves the last match where it was and says so.
    s.text->setText(QStringLiteral("zqxjv"));
    QTest::keyClick(s.text, Qt::Key_Return);
    QCOMPARE(s.note->text(), QStringLiteral("Not found"));
    QCOMPARE(s.at(), first);
    QCOMPARE(s.selected(), QStringLiteral("tallydb"));
    // So does typing on past the last match.
    s.text->setText(QStringLiteral("tallyd"));
    QTest::keyClick(s.text, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(s.text, QStringLiteral("bq"));
    QCOMPARE(s.note->text(), QStringLiteral("Not found"));
    QCOMPARE(s.selected(), QStringLiteral("tallydb"));
    QVERIFY(s.viewer->isVisible());
}

void HelpViewerTest::findBarControlsHaveNamesAndEscClosesTheBarFirst() {
    Shown s;
    QVERIFY(s.show());
    QTest::keyClick(s.browser, Qt::Key_F, Qt::ControlModifier);
    const std::pair<const char*, const char*> controls[] = {
        {"HelpFindText", "Find in the guide"}, {"HelpFindNext", "Find next"},
        {"HelpFindPrevious", "Find previous"}, {"HelpFindClose", "Close the find bar"},
        {"HelpBrowser", "User guide"},
    };
    for (const auto& [name, accessible] : controls) {
        auto* w = s.viewer->findChild<QWidget*>(QLatin1String(name));
        QVERIFY2(w != nullptr, name);
        QCOMPARE(accessibleName(w), QString::fromLatin1(accessible));
    }
    // The buttons do what their names say.
    QTest::keyClicks(s.text, QStringLiteral("ledger"));
    const int first = s.at();
    s.viewer->findChild<QToolButton*>(QStringLiteral("HelpFindNext"))->click();
    QVERIFY(s.at() > first);
    s.viewer->findChild<QToolButton*>(QStringLiteral("HelpFindPrevious"))->click();
    QCOMPARE(s.at(), first);

    // Esc in the bar closes the bar and leaves the window open; the next Esc closes it.
    s.text->setFocus();
    QTest::keyClick(s.text, Qt::Key_Escape);
    QVERIFY(!s.text->isVisible());
    QVERIFY(s.viewer->isVisible());
    QTest::keyClick(s.browser, Qt::Key_Escape);
    QVERIFY(!s.viewer->isVisible());
}

QTEST_MAIN(HelpViewerTest)
#include "tst_helpviewer.moc"
