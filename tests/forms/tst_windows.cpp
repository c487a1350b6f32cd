// Window ownership: an owned form is a transient of its owner's window on every show, and a
// disabled form that the desktop activates or clicks hands the activation to the frontmost form
// it owns. Driven through what the platform delivers (activation, a press on the window).
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <memory>

#include "forms/form.h"
#include "forms/twips.h"
#include "support/activation.h"

using namespace tally::forms;
using tally::testsupport::activateFromElsewhere;
using tally::testsupport::kWaitMs;
using tally::testsupport::letEventLoopTurn;

namespace {

class OwnedForm : public Form {
public:
    OwnedForm(const QString& name, const QString& owner) : Form(name) {
        setNoTitleBar();
        if (!owner.isEmpty()) {
            setOwnerForm(owner);
        }
        setDesignGeometry(1500, 1500, 3000, 2000);
    }
};

// Registers forms as "name" or "name>owner": Form1 the main window (no owner, a title bar);
// Form3 and frmA owned by Form1; frmLedger by Form3; Form4 by frmA.
void registerForms() {
    Forms& forms = Forms::instance();
    forms.registerForm(QStringLiteral("Form1"), [] { return std::make_unique<Form>("Form1"); });
    forms.setMainForm(QStringLiteral("Form1"));
    const std::pair<const char*, const char*> owned[] = {
        {"Form3", "Form1"}, {"frmA", "Form1"}, {"frmLedger", "Form3"}, {"Form4", "frmA"}};
    for (const auto& [name, owner] : owned) {
        const QString n = QString::fromLatin1(name);
        const QString o = QString::fromLatin1(owner);
        forms.registerForm(n, [n, o] { return std::make_unique<OwnedForm>(n, o); });
    }
}

QWindow* transientParentOf(const QString& name) {
    Form* f = Forms::instance().find(name);
    return f != nullptr && f->windowHandle() != nullptr ? f->windowHandle()->transientParent()
                                                        : nullptr;
}

QWindow* windowOf(const QString& name) {
    Form* f = Forms::instance().find(name);
    return f != nullptr ? f->windowHandle() : nullptr;
}

}  // namespace

class WindowsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { registerForms(); }
    void cleanup() {
        Forms::instance().reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void ownedFormIsAFramelessDialogWindowInItsOwnPlace();
    void ownedFormIsATransientOfItsOwnerOnEveryShow_data();
    void ownedFormIsATransientOfItsOwnerOnEveryShow();
    void frontmostIsTheWindowLastIn();
    void aWindowThatGoesHandsTheKeyboardBack_data();
    void aWindowThatGoesHandsTheKeyboardBack();
    void formsFollowTheirOwner();
    void aFormReachesItsOwnersRightEdge();
    void disabledFormHandsActivationToTheFormInFront_data();
    void disabledFormHandsActivationToTheFormInFront();
    void enabledFormKeepsItsActivation();
    void modalBoxOverTheFormKeepsTheActivation();
};

void WindowsTest::ownedFormIsAFramelessDialogWindowInItsOwnPlace() {
    Forms& forms = Forms::instance();
    Form* main = forms.show(QStringLiteral("Form1"));
    Form* a = forms.show(QStringLiteral("frmA"));
    // X11 window managers learn the owner of dialog-type windows only.
    QCOMPARE(a->windowType(), Qt::Dialog);
    QVERIFY(a->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(a->geometry(), twipsRect(1500, 1500, 3000, 2000));
    // The main window owns nothing and keeps an ordinary window with a title bar.
    QCOMPARE(main->windowType(), Qt::Window);
    QVERIFY(!main->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(main->windowHandle()->transientParent(), nullptr);
}

void WindowsTest::ownedFormIsATransientOfItsOwnerOnEveryShow_data() {
    QTest::addColumn<QString>("steps");  // show X, hide X, load X (shown, then hidden)
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("owner");
    QTest::newRow("first show") << "show Form1,show frmA"
                                << "frmA"
                                << "Form1";
    QTest::newRow("after hide and show") << "show Form1,show frmA,hide frmA,show frmA"
                                         << "frmA"
                                         << "Form1";
    QTest::newRow("a second-level form of a first-level one")
        << "show Form1,show Form3,show frmLedger"
        << "frmLedger"
        << "Form3";
    QTest::newRow("its owner hidden and shown again between its shows")
        << "show Form1,show frmA,show Form4,hide Form4,hide frmA,show frmA,show Form4"
        << "Form4"
        << "frmA";
    QTest::newRow("shown before its owner was loaded: the next show finds it")
        << "show frmA,hide frmA,show Form1,show frmA"
        << "frmA"
        << "Form1";
}

void WindowsTest::ownedFormIsATransientOfItsOwnerOnEveryShow() {
    QFETCH(QString, steps);
    QFETCH(QString, form);
    QFETCH(QString, owner);
    Forms& forms = Forms::instance();
    for (const QString& step : steps.split(QLatin1Char(','))) {
        const QStringList s = step.split(QLatin1Char(' '));
        if (s[0] == QLatin1String("show")) {
            forms.show(s[1]);
        } else {
            forms.find(s[1])->hideForm();
        }
    }
    QVERIFY(windowOf(owner) != nullptr);
    QCOMPARE(transientParentOf(form), windowOf(owner));
}

// One rule: of the windows over a form, the one the user was last in.
void WindowsTest::frontmostIsTheWindowLastIn() {
    Forms& forms = Forms::instance();
    Form* main = forms.show(QStringLiteral("Form1"));
    QCOMPARE(forms.frontmostOwnedBy(*main), nullptr);

    Form* chooser = forms.show(QStringLiteral("Form3"));
    QCOMPARE(forms.frontmostOwnedBy(*main), chooser);
    Form* ledger = forms.show(QStringLiteral("frmLedger"));
    QCOMPARE(forms.frontmostOwnedBy(*main), ledger);
    QCOMPARE(forms.frontmostOwnedBy(*chooser), ledger);
    // The user went back to the chooser: it is the one, the ledger over it or not.
    activateFromElsewhere(chooser);
    QCOMPARE(QApplication::activeWindow(), chooser);
    QCOMPARE(forms.frontmostOwnedBy(*main), chooser);
    QCOMPARE(forms.frontmostOwnedBy(*chooser), ledger);
    // A hidden ledger is no longer there.
    ledger->hideForm();
    QCOMPARE(forms.frontmostOwnedBy(*chooser), nullptr);
    // Of two visible forms the main window owns, the one shown or activated last.
    Form* a = forms.show(QStringLiteral("frmA"));
    QCOMPARE(forms.frontmostOwnedBy(*main), a);
    activateFromElsewhere(chooser);
    QCOMPARE(forms.frontmostOwnedBy(*main), chooser);

    // A window of a form (its Find window) lies over the form and its owners too; the help
    // window, which belongs to no form, does not.
    QDialog find(a);
    find.show();
    activateFromElsewhere(&find);
    QCOMPARE(forms.frontmostOwnedBy(*main), &find);
    QCOMPARE(forms.frontmostOwnedBy(*a), &find);
    QCOMPARE(forms.frontmostOwnedBy(*chooser), nullptr);
    QWidget help(nullptr, Qt::Dialog);
    help.show();
    activateFromElsewhere(&help);
    QCOMPARE(forms.frontmostOwnedBy(*main), &find);
}

// A window the user was in that goes hands the keyboard back to the window the user was in
// before it, whichever the window manager would pick; one the user was not in changes nothing.
void WindowsTest::aWindowThatGoesHandsTheKeyboardBack_data() {
    QTest::addColumn<QString>("steps");  // show X, in X (activated), find X (its dialog)
    QTest::addColumn<QString>("closing");
    QTest::addColumn<QString>("back");
    QTest::newRow("a Find window, to its form") << "show frmA,show Form4,in frmA,find frmA"
                                                << "find"
                                                << "frmA";
    QTest::newRow("a Find window opened from a calculator's editor, to the calculator")
        << "show frmA,show Form4,find frmA,in Form4,in find"
        << "find"
        << "Form4";
    QTest::newRow("a calculator, to its editor") << "show frmA,show Form4"
                                                 << "Form4"
                                                 << "frmA";
    QTest::newRow("a ledger, to the chooser") << "show Form3,show frmLedger"
                                              << "frmLedger"
                                              << "Form3";
    QTest::newRow("a calculator the user was not in: the editor stays")
        << "show frmA,show Form4,in frmA"
        << "Form4"
        << "frmA";
}

void WindowsTest::aWindowThatGoesHandsTheKeyboardBack() {
    QFETCH(QString, steps);
    QFETCH(QString, closing);
    QFETCH(QString, back);
    Forms& forms = Forms::instance();
    forms.show(QStringLiteral("Form1"));
    std::unique_ptr<QDialog> find;
    auto window = [&](const QString& name) -> QWidget* {
        return name == QLatin1String("find") ? static_cast<QWidget*>(find.get()) : forms.find(name);
    };
    for (const QString& step : steps.split(QLatin1Char(','))) {
        const QStringList s = step.split(QLatin1Char(' '));
        if (s[0] == QLatin1String("show")) {
            forms.show(s[1]);
        } else if (s[0] == QLatin1String("find")) {
            find = std::make_unique<QDialog>(forms.find(s[1]));
            find->show();
            find->activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), find.get());
        } else {
            activateFromElsewhere(window(s[1]));
        }
        QCoreApplication::processEvents();
    }
    window(closing)->hide();
    QTRY_COMPARE(QApplication::activeWindow(), window(back));
    // And it stays there.
    QTest::qWait(50);
    QCOMPARE(QApplication::activeWindow(), window(back));
}

// A form keeps its place relative to its owner: its design place while the owner stands at
// its own; moved with the owner since; where the user left it, moved as the owner moved.
void WindowsTest::formsFollowTheirOwner() {
    Forms& forms = Forms::instance();
    Form* main = forms.show(QStringLiteral("Form1"));
    main->setDesignGeometry(15, 645, 9570, 6690);
    Form* a = forms.show(QStringLiteral("frmA"));
    QCOMPARE(a->pos(), twipsPoint(1500, 1500));
    a->hideForm();

    main->move(main->pos() + QPoint(100, 40));
    forms.show(QStringLiteral("frmA"));
    QCOMPARE(a->pos(), twipsPoint(1500, 1500) + QPoint(100, 40));
    // Its own form, a calculator over it, goes with it.
    Form* calculator = forms.show(QStringLiteral("Form4"));
    QCOMPARE(calculator->pos(), twipsPoint(1500, 1500) + QPoint(100, 40));
    calculator->hideForm();

    // Moved by the user, and the owner moved again: it keeps where the user left it, moved
    // as far as the owner.
    a->move(a->pos() + QPoint(7, 9));
    a->hideForm();
    main->move(main->pos() - QPoint(50, 20));
    forms.show(QStringLiteral("frmA"));
    QCOMPARE(a->pos(), twipsPoint(1500, 1500) + QPoint(100 + 7 - 50, 40 + 9 - 20));
    // Shown while still visible, it does not move.
    a->move(a->pos() + QPoint(3, 3));
    forms.show(QStringLiteral("frmA"));
    QCOMPARE(a->pos(), twipsPoint(1500, 1500) + QPoint(100 + 7 - 50 + 3, 40 + 9 - 20 + 3));

    // Never off the screen the owner is on.
    a->hideForm();
    const QRect screen = main->screen()->availableGeometry();
    main->move(screen.right() - 20, main->y());
    forms.show(QStringLiteral("frmA"));
    QVERIFY(screen.contains(a->geometry()));
}

// A form whose design lies across its owner's width reaches the owner's right edge.
void WindowsTest::aFormReachesItsOwnersRightEdge() {
    Forms& forms = Forms::instance();
    forms.registerForm(QStringLiteral("frmWide"), [] {
        auto f = std::make_unique<OwnedForm>(QStringLiteral("frmWide"), QStringLiteral("Form1"));
        f->setDesignGeometry(30, 1305, 9510, 5310);
        f->setReachesOwnersRightEdge();
        return f;
    });
    Form* main = forms.show(QStringLiteral("Form1"));
    main->setDesignGeometry(15, 645, 9570, 6690);
    Form* wide = forms.show(QStringLiteral("frmWide"));
    QCOMPARE(wide->geometry().right(), main->geometry().right());
    QCOMPARE(wide->x(), twipsPoint(30, 0).x());
    // The owner's design width counts, not a size the user gave it.
    wide->hideForm();
    const int right = main->geometry().right();
    main->resize(100, main->height());
    forms.show(QStringLiteral("frmWide"));
    QCOMPARE(wide->geometry().right(), right);
    // Never narrower than its design.
    wide->hideForm();
    main->setDesignGeometry(15, 645, 5000, 6690);
    forms.show(QStringLiteral("frmWide"));
    QCOMPARE(wide->size(), twipsSize(9510, 5310));
}

void WindowsTest::disabledFormHandsActivationToTheFormInFront_data() {
    QTest::addColumn<QString>("opened");  // forms shown in turn after the main window
    QTest::addColumn<QString>("front");
    QTest::addColumn<bool>("press");  // a press on the main window, else its activation
    for (bool press : {false, true}) {
        const char* how = press ? "pressed" : "activated";
        QTest::addRow("%s: a first-level form", how) << "frmA"
                                                     << "frmA" << press;
        QTest::addRow("%s: a ledger above the chooser", how) << "Form3,frmLedger"
                                                             << "frmLedger" << press;
        QTest::addRow("%s: a calculator above its editor", how) << "frmA,Form4"
                                                                << "Form4" << press;
    }
}

void WindowsTest::disabledFormHandsActivationToTheFormInFront() {
    QFETCH(QString, opened);
    QFETCH(QString, front);
    QFETCH(bool, press);
    Forms& forms = Forms::instance();
    Form* main = forms.show(QStringLiteral("Form1"));
    QVERIFY(QTest::qWaitForWindowActive(main, kWaitMs));
    for (const QString& name : opened.split(QLatin1Char(','))) {
        forms.show(name);
    }
    main->setFormEnabled(false);
    Form* expected = forms.find(front);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), expected, kWaitMs);

    if (press) {
        // Another window is active, and the window manager activates nothing on the press:
        // the press alone brings the form forward.
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &elsewhere, kWaitMs);
        QTest::mousePress(main->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTest::mouseRelease(main->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), expected, kWaitMs);
    } else {
        // The desktop activates the disabled main window (a click on its title bar).
        activateFromElsewhere(main);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), expected, kWaitMs);
    }
    QVERIFY(!main->isEnabled());
}

void WindowsTest::enabledFormKeepsItsActivation() {
    Forms& forms = Forms::instance();
    Form* main = forms.show(QStringLiteral("Form1"));
    Form* a = forms.show(QStringLiteral("frmA"));
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), a, kWaitMs);
    activateFromElsewhere(main);
    QVERIFY(letEventLoopTurn());  // a hand-off would have run by now
    QCOMPARE(QApplication::activeWindow(), main);
    QTest::mousePress(main->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(main->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QVERIFY(letEventLoopTurn());
    QCOMPARE(QApplication::activeWindow(), main);
}

// A modal box open over the form in front (a data error over its editor) is where the user
// is: activating the disabled main window brings the box forward, not the form it blocks.
void WindowsTest::modalBoxOverTheFormKeepsTheActivation() {
    Forms& forms = Forms::instance();
    Form* main = forms.show(QStringLiteral("Form1"));
    Form* a = forms.show(QStringLiteral("frmA"));
    main->setFormEnabled(false);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), a, kWaitMs);
    QMessageBox box(a);
    box.setText(QStringLiteral("The record could not be stored."));
    QWidget* active = nullptr;
    QTimer::singleShot(0, &box, [&] {
        if (QTest::qWaitFor([&] { return QApplication::activeWindow() == &box; }, kWaitMs)) {
            activateFromElsewhere(main);
            // The hand-off runs once the event loop is back.
            (void)QTest::qWaitFor([&] { return QApplication::activeWindow() == &box; }, kWaitMs);
            active = QApplication::activeWindow();
        }
        box.accept();
    });
    box.exec();
    QCOMPARE(active, &box);
}

QTEST_MAIN(WindowsTest)
#include "tst_windows.moc"
