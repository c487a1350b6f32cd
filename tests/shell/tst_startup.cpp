// Start-up on the splash screen and the About box: both modes of Form2.
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include "shell/splash.h"
#include "shellfixture.h"
#include "support/waits.h"

using namespace shelltest;
using tally::shell::SplashForm;
using tally::testsupport::kWaitMs;

// Drives Form2 through its two roles: the splash screen that gives way to Form1 after two seconds,
// and the About box that Form1 opens and "OK!" closes. As a splash the form ignores input and its
// timer leads to the loading of Form1, which unloads it. As an About box it has no running timer,
// leaves Form1 visible but disabled, and is hidden rather than unloaded, so later Abouts find the
// same object. The tests mostly judge this by the order of the lines in the forms' trace, which
// they compare whole, so an extra or swapped step fails them too.
class StartupTest : public QObject {
    Q_OBJECT
    ShellFixture f;

private slots:
    // Qt Test runs these two around each data row as well as each plain test, so no row sees a
    // form left over from the row before.
    void init() { f.init(); }
    void cleanup() { f.cleanup(); }

    void splashControlsFollowTheirDesign_data();
    void splashControlsFollowTheirDesign();
    void splashFormLiesWhereItsDesignSays();
    void splashTakesNoInputAndHandsOverAfterTwoSeconds();
    void splashNeverHandsOverEarly_data();
    void splashNeverHandsOverEarly();
    void aboutBuildsTheSplashFormAfreshInAboutMode();
    void okGivesControlBackAndASecondAboutReusesTheForm();
    void enterAndEscPressOk_data();
    void enterAndEscPressOk();
};

// Each row gives a control's parent and its place there in twips. The rows fit together: Label1
// ends at 1440 + 735 = 2175, above Label2 at 2280, which ends at 3135, above the button at 3360.
void StartupTest::splashControlsFollowTheirDesign_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<ControlDesign>("design");
    const QColor green(0, 128, 0);
    const QColor black(0, 0, 0);
    QTest::newRow("SSPanel1 covers the whole form")
        << "SSPanel1" << ControlDesign{"Form2", {0, 0, 5775, 5655}, {}, {}, {}, 0, false};
    QTest::newRow("Picture1 shows the logo top left")
        << "Picture1" << ControlDesign{"SSPanel1", {600, 360, 975, 855}, {}, {}, {}, 0, false};
    QTest::newRow("Label1 names the program in green Broadview 24")
        << "Label1"
        << ControlDesign{
               "SSPanel1", {1200, 1440, 3975, 735}, "Tallymoor v3.12", green, "Broadview", 24,
               true};
    QTest::newRow("Label2 says what it is for in MS Sans Serif 18")
        << "Label2"
        << ControlDesign{
               "SSPanel1", {600, 2280, 4815, 855}, "Front End Data Storage for Small Business",
               black,      "MS Sans Serif",        18,
               true};
    QTest::newRow("SSCommand1 lies under the texts")
        << "SSCommand1" << ControlDesign{"SSPanel1", {2160, 3360, 1695, 375}, {}, {}, {}, 0, false};
}

void StartupTest::splashControlsFollowTheirDesign() {
    QFETCH(QString, name);
    QFETCH(ControlDesign, design);
    Form* splash = Forms::instance().show(QStringLiteral("Form2"));
    checkDesign(splash, name, design);
}

void StartupTest::splashFormLiesWhereItsDesignSays() {
    auto* splash = qobject_cast<SplashForm*>(Forms::instance().show(QStringLiteral("Form2")));
    QCOMPARE(splash->geometry(), tally::forms::twipsRect(2115, 780, 5745, 5655));
    auto* panel = splash->findChild<QWidget*>(QStringLiteral("SSPanel1"));
    QCOMPARE(panel->palette().color(QPalette::Window), QColor(192, 192, 192));
    QCOMPARE(splash->okButton()->text(), QStringLiteral("OK!"));
    // The notice: below Label2, clear of the "OK!" button's place, inside the form.
    auto* notice = panel->findChild<tally::forms::Label*>(QStringLiteral("Label3"));
    QVERIFY(notice != nullptr);
    QVERIFY(!notice->caption().isEmpty());
    QVERIFY(notice->y() >= splash->okButton()->geometry().bottom());
    // The panel starts at 0,0 of the form, so places inside the panel compare directly with the
    // form's size.
    QVERIFY(QRect(QPoint(0, 0), splash->size()).contains(notice->geometry()));
}

void StartupTest::splashTakesNoInputAndHandsOverAfterTwoSeconds() {
    auto* splash = qobject_cast<SplashForm*>(Forms::instance().show(QStringLiteral("Form2")));
    QVERIFY(splash != nullptr);
    // Turns null when the form is destroyed, which the plain pointer cannot tell.
    QPointer<SplashForm> alive(splash);
    QVERIFY(splash->isVisible());
    QVERIFY(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
    // isHidden rather than !isVisible: the button must be hidden itself, not just lie in a window
    // that isn't up yet.
    QVERIFY(splash->okButton()->isHidden());
    QVERIFY(splash->handOverTimer()->isActive());
    QCOMPARE(splash->handOverTimer()->interval(), 2000);
    QVERIFY(!Forms::instance().isLoaded(QStringLiteral("Form1")));

    // Clicks, keys and a close request do nothing during the two seconds.
    QTest::mouseClick(splash->findChild<QWidget*>(QStringLiteral("SSPanel1")), Qt::LeftButton);
    QTest::keyClick(splash, Qt::Key_Return);
    QTest::keyClick(splash, Qt::Key_Escape);
    QTest::keyClick(splash, Qt::Key_Space);
    // Closing would normally hide the window, so the check that follows shows that the form
    // refused the request.
    splash->close();
    QVERIFY(splash->isVisible());
    QVERIFY(!Forms::instance().isLoaded(QStringLiteral("Form1")));

    QTRY_VERIFY_WITH_TIMEOUT(Forms::instance().isLoaded(QStringLiteral("Form1")), kWaitMs);
    auto* main = mainWindow();
    QVERIFY(main->isVisible());
    QVERIFY(main->isEnabled());
    QVERIFY(main->logoPanel()->isVisible());
    QVERIFY(!Forms::instance().isLoaded(QStringLiteral("Form2")));
    // The main window's load handler unloads the splash screen inside the show.
    const QStringList handOver = {QStringLiteral("load Form1"), QStringLiteral("unload Form2"),
                                  QStringLiteral("show Form1")};
    // The lines before the load of Form1 belong to the splash screen's own showing and are cut
    // off. From there on the three steps must be the whole rest of the trace.
    QCOMPARE(f.trace.mid(f.trace.indexOf(QStringLiteral("load Form1"))), handOver);
    // Runs pending deleteLater calls now, so that the next check tells whether the form was really
    // destroyed and not just taken off the list of loaded forms.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(alive.isNull());

    // Later Abouts never run the main window's load handler again.
    for (int i = 0; i < 2; ++i) {
        main->about();
        auto* about = Forms::instance().find<SplashForm>(QStringLiteral("Form2"));
        QTest::mouseClick(about->okButton(), Qt::LeftButton);
    }
    // Two Abouts closed with "OK!" add neither line: Form1 stays loaded throughout, and Form2 is
    // hidden instead of unloaded.
    QCOMPARE(f.trace.count(QStringLiteral("load Form1")), 1);
    QCOMPARE(f.trace.count(QStringLiteral("unload Form2")), 1);
}

void StartupTest::splashNeverHandsOverEarly_data() {
    QTest::addColumn<int>("earlyEventAt");  // ms after the show a timer event comes early; -1 none
    QTest::newRow("the timer alone") << -1;
    QTest::newRow("an event right after the show") << 0;
    QTest::newRow("an event 5 % early, as a coarse timer may fire") << 1900;
}

// Calls the timer's handler by hand to stand for an early event, then lets the real timer finish.
// With 1900, a wait that really ends at 1960 ms decides the case. One that ends at 2010 ms proves
// nothing, and the attempt starts over. The -1 row skips this step and passes or fails on its
// first attempt.
void StartupTest::splashNeverHandsOverEarly() {
    QFETCH(int, earlyEventAt);
    // An attempt decides only once its early event truly came before the form had been up
    // for 2000 ms (measured after the event, from before the show). Under load the test may
    // get to it later than that, or the splash timer first: that attempt is tried afresh.
    for (int attempt = 1;; ++attempt) {
        QVERIFY2(attempt <= 20, "the early event never came before the 2000 ms were over");
        QElapsedTimer clock;
        qint64 handedOverAt = -1;
        // Stamps the time at the moment Form1 loads. The polling wait further down notices it only
        // later, which could make a hand-over that came too soon look late enough.
        Forms::instance().setTrace([&](const QString& line) {
            if (line == QLatin1String("load Form1")) {
                handedOverAt = clock.elapsed();
            }
        });
        clock.start();
        auto* splash = qobject_cast<SplashForm*>(Forms::instance().show(QStringLiteral("Form2")));
        QVERIFY(splash != nullptr);
        const QPointer<SplashForm> alive(splash);
        QCOMPARE(splash->handOverTimer()->timerType(), Qt::PreciseTimer);
        if (earlyEventAt >= 0) {
            if (earlyEventAt > 0) {
                QTest::qWait(earlyEventAt);
            }
            bool early = false;
            // The real timer may have fired during the wait and the form be gone, so the pointer
            // is used only while the form lives and no hand-over has been seen.
            if (!alive.isNull() && handedOverAt < 0) {
                splash->timerElapsed();
                early = clock.elapsed() < 2000;
            }
            if (!early) {
                // Qt Test calls init and cleanup once per row, not per attempt, so the loop has to
                // renew the fixture itself.
                f.cleanup();
                f.init();
                continue;
            }
            QVERIFY(!Forms::instance().isLoaded(QStringLiteral("Form1")));
            // Turning an early event down must leave the timer running, or nothing would bring up
            // the main window afterwards.
            QVERIFY(splash->handOverTimer()->isActive());
        }
        QTRY_VERIFY_WITH_TIMEOUT(Forms::instance().isLoaded(QStringLiteral("Form1")), kWaitMs);
        // Measured from before the show: at least the 2000 ms the form is shown for.
        QVERIFY2(handedOverAt >= 2000, qPrintable(QString::number(handedOverAt)));
        QCOMPARE(Forms::instance().isLoaded(QStringLiteral("Form2")), false);
        return;
    }
}

void StartupTest::aboutBuildsTheSplashFormAfreshInAboutMode() {
    auto* main = f.showMainWindow();
    main->findChild<QAction*>(QStringLiteral("mnuHelpAbout"))->trigger();

    const QStringList expected = {QStringLiteral("load Form2"), QStringLiteral("show Form2"),
                                  QStringLiteral("enable Form1 0")};
    // "load Form2" shows that a new form was built. Form1 is disabled only once the About box is
    // up.
    QCOMPARE(f.trace, expected);
    auto* about = Forms::instance().find<SplashForm>(QStringLiteral("Form2"));
    QVERIFY(about != nullptr);
    QVERIFY(about->isVisible());
    QVERIFY(about->okButton()->isVisible());
    QCOMPARE(about->okButton()->text(), QStringLiteral("OK!"));
    QVERIFY(!about->handOverTimer()->isActive());
    QVERIFY(main->isVisible());
    QVERIFY(!main->isEnabled());
    QCOMPARE(main->mousePointer(), tally::forms::kPointerDefault);
    QVERIFY(main->logoPanel()->isVisible());
    QVERIFY(!f.trace.contains(QStringLiteral("hide SSPanel2")));
}

void StartupTest::okGivesControlBackAndASecondAboutReusesTheForm() {
    auto* main = f.showMainWindow();
    main->about();
    auto* about = Forms::instance().find<SplashForm>(QStringLiteral("Form2"));
    // Drops the lines from opening the box, so that the comparison sees only what the click does.
    f.trace.clear();

    QTest::mouseClick(about->okButton(), Qt::LeftButton);
    const QStringList back = {QStringLiteral("hide Form2"), QStringLiteral("show Form1"),
                              QStringLiteral("enable Form1 1")};
    QCOMPARE(f.trace, back);
    QVERIFY(about->isHidden());
    QVERIFY(main->isEnabled());
    QCOMPARE(Forms::instance().find<SplashForm>(QStringLiteral("Form2")), about);

    f.trace.clear();
    main->about();
    // One line fewer than at the first About: without "load Form2" the hidden form was shown
    // again, not rebuilt.
    const QStringList again = {QStringLiteral("show Form2"), QStringLiteral("enable Form1 0")};
    QCOMPARE(f.trace, again);
    QCOMPARE(Forms::instance().find<SplashForm>(QStringLiteral("Form2")), about);
    QVERIFY(about->okButton()->isVisible());
    // The stopped timer can never show the main window by itself.
    QVERIFY(!about->handOverTimer()->isActive());
    QVERIFY(!main->isEnabled());
}

// In About mode Enter (either key) and Esc press "OK!", whichever control has the focus.
void StartupTest::enterAndEscPressOk_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("onButton");
    QTest::newRow("Return on the form") << int(Qt::Key_Return) << false;
    QTest::newRow("the keypad's Enter on the button") << int(Qt::Key_Enter) << true;
    QTest::newRow("Esc on the form") << int(Qt::Key_Escape) << false;
    QTest::newRow("Esc on the button") << int(Qt::Key_Escape) << true;
}

void StartupTest::enterAndEscPressOk() {
    QFETCH(int, key);
    QFETCH(bool, onButton);
    auto* main = f.showMainWindow();
    main->about();
    auto* about = Forms::instance().find<SplashForm>(QStringLiteral("Form2"));
    f.trace.clear();
    // The key goes either to the form or straight to the button, as it would with the focus there.
    // The cast gives both branches one pointer type.
    QWidget* target = onButton ? static_cast<QWidget*>(about->okButton()) : about;
    QTest::keyClick(target, Qt::Key(key));
    const QStringList back = {QStringLiteral("hide Form2"), QStringLiteral("show Form1"),
                              QStringLiteral("enable Form1 1")};
    // The exact match also rules out a key that is handled twice, by the button and again by the
    // form, since that would repeat lines.
    QCOMPARE(f.trace, back);
    QVERIFY(about->isHidden());
    QVERIFY(main->isEnabled());
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
