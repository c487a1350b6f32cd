// On Wayland every kind of window tells the compositor its owner: the program's real forms run
// on Qt's wayland platform (under a headless weston, started by run.sh), and the test reads
// what the client sent, from libwayland's own trace of its requests (WAYLAND_DEBUG=client):
// each new xdg_toplevel's set_parent must name its owner's xdg_toplevel, the one that owner
// got when it was last shown. QWindow::transientParent is checked beside it.
//
// Exit 77 (skipped) when Qt's wayland platform cannot be had.
#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "accounts/registry.h"
#include "calculators/calculators.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "forms/helpviewer.h"
#include "forms/platform.h"
#include "forms/qtplatform.h"
#include "records/registry.h"
#include "shell/mainwindow.h"
#include "shell/shell.h"
#include "support/datafolder.h"
#include "support/waits.h"

using tally::forms::Form;
using tally::forms::Forms;
using tally::testsupport::kWaitMs;

namespace {

// The file libwayland writes its trace to: the process's standard error, redirected here.
QString& tracePath() {
    static QString path;
    return path;
}

// Reads the wayland trace written since the last call.
class WaylandTrace {
public:
    QString sinceLast() {
        QFile f(tracePath());
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        f.seek(offset_);
        const QByteArray text = f.readAll();
        offset_ += text.size();
        return QString::fromLatin1(text);
    }

private:
    qint64 offset_ = 0;
};

struct Toplevel {
    QString id;      // the xdg_toplevel's object id
    QString parent;  // the object id set_parent named, empty for none
};

// The last toplevel made in `trace`, and the parent it was given there.
Toplevel lastToplevel(const QString& trace) {
    static const QRegularExpression made(
        QStringLiteral(R"(-> xdg_surface@\d+\.get_toplevel\(new id xdg_toplevel@(\d+)\))"));
    Toplevel t;
    for (auto it = made.globalMatch(trace); it.hasNext();) {
        t.id = it.next().captured(1);
    }
    if (!t.id.isEmpty()) {
        const QRegularExpression parent(
            QStringLiteral(R"(-> xdg_toplevel@%1\.set_parent\(xdg_toplevel@(\d+)\))").arg(t.id));
        const QRegularExpressionMatch m = parent.match(trace);
        if (m.hasMatch()) {
            t.parent = m.captured(1);
        }
    }
    return t;
}

Form* form(const char* name) {
    return Forms::instance().find(QString::fromLatin1(name));
}

void click(Form* on, const char* button) {
    auto* b = on->findChild<QPushButton*>(QString::fromLatin1(button));
    QVERIFY2(b != nullptr, button);
    b->click();
}

}  // namespace

class WaylandOwnersTest : public QObject {
    Q_OBJECT
    std::unique_ptr<tally::testsupport::DataFolder> folder_;
    WaylandTrace trace_;
    std::map<QString, QString> toplevel_;  // window name -> its current xdg_toplevel id

    // After `name`'s window was shown: it made a toplevel whose parent is `owner`'s (none for
    // an empty owner), and Qt has the same owner.
    void expectShown(const QString& name, QWindow* window, const QString& owner,
                     QWindow* ownerWindow) {
        QTRY_VERIFY_WITH_TIMEOUT(window != nullptr && window->isVisible(), kWaitMs);
        const Toplevel t = lastToplevel(trace_.sinceLast());
        QVERIFY2(!t.id.isEmpty(), qPrintable(name + QStringLiteral(": no xdg_toplevel made")));
        toplevel_[name] = t.id;
        QCOMPARE(window->transientParent(), ownerWindow);
        const QString expected = owner.isEmpty() ? QString() : toplevel_[owner];
        QVERIFY2(t.parent == expected,
                 qPrintable(QStringLiteral("%1 (xdg_toplevel@%2) has parent '%3', expected "
                                           "%4's xdg_toplevel@%5")
                                .arg(name, t.id, t.parent, owner, expected)));
    }
    void expectForm(const char* name, const char* owner) {
        Form* f = form(name);
        Form* o = owner != nullptr ? form(owner) : nullptr;
        QVERIFY(f != nullptr);
        expectShown(QString::fromLatin1(name), f->windowHandle(),
                    owner != nullptr ? QString::fromLatin1(owner) : QString(),
                    o != nullptr ? o->windowHandle() : nullptr);
    }

private slots:
    void initTestCase() {
        folder_ = std::make_unique<tally::testsupport::DataFolder>();
        QVERIFY(folder_->createEditorTables(1));
        QVERIFY(folder_->createTable(QStringLiteral("checking"), {{"1"}}));
        tally::shell::registerShellForms();
        tally::records::registerRecordEditors();
        tally::accounts::registerAccountForms();
        tally::calculators::registerCalculators();
    }
    void cleanupTestCase() {
        Forms::instance().reset();
        tally::forms::Platform::install(nullptr);
        folder_.reset();
    }

    void everyKindOfWindowNamesItsOwnerToTheCompositor();
};

void WaylandOwnersTest::everyKindOfWindowNamesItsOwnerToTheCompositor() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    auto* platform = new tally::forms::QtPlatform;
    tally::forms::Platform::install(std::unique_ptr<tally::forms::Platform>(platform));

    Forms::instance().show(QStringLiteral("Form1"));
    auto* main = Forms::instance().find<tally::shell::MainWindow>(QStringLiteral("Form1"));
    expectForm("Form1", nullptr);

    main->button(1)->click();  // Vendors
    expectForm("frmVendors", "Form1");
    click(form("frmVendors"), "Command1");  // Close
    // Shown again: its new toplevel names the owner again.
    main->button(1)->click();
    expectForm("frmVendors", "Form1");
    click(form("frmVendors"), "Command1");

    main->button(9)->click();  // Expenses, then its Quarterly calculator
    expectForm("frmExpenses", "Form1");
    click(form("frmExpenses"), "Command3");
    expectForm("Form5", "frmExpenses");
    click(form("Form5"), "Command3");
    click(form("frmExpenses"), "Command1");

    main->button(11)->click();  // the account chooser, then the checking ledger
    expectForm("Form3", "Form1");
    click(form("Form3"), "Command1");
    expectForm("frmchecking", "Form3");
    click(form("frmchecking"), "cmdClose");
    click(form("Form3"), "Command5");

    main->findChild<QAction*>(QStringLiteral("mnuHelpAbout"))->trigger();
    expectForm("Form2", "Form1");
    click(form("Form2"), "SSCommand1");

    main->button(12)->click();  // Help
    QVERIFY(platform->helpViewer() != nullptr);
    expectShown(QStringLiteral("HelpViewer"), platform->helpViewer()->windowHandle(),
                QStringLiteral("Form1"), main->windowHandle());
    platform->helpViewer()->close();

    // A message box of a form on screen: looked at while it is up, then answered.
    main->button(1)->click();
    expectForm("frmVendors", "Form1");
    bool seen = false;
    auto* poll = new QTimer(this);
    poll->setInterval(5);
    connect(poll, &QTimer::timeout, this, [&, poll] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        expectShown(QStringLiteral("MessageBox"), box->windowHandle(), QStringLiteral("frmVendors"),
                    form("frmVendors")->windowHandle());
        seen = true;
        box->accept();
    });
    poll->start();
    platform->messageBox(form("frmVendors"), QStringLiteral("A message."),
                         tally::forms::kMbInformation, QStringLiteral("Data Event Error"));
    QVERIFY(seen);
}

int main(int argc, char** argv) {
    // libwayland traces every request it sends to standard error: that goes to a file.
    QTemporaryFile trace;
    if (!trace.open()) {
        return 1;
    }
    tracePath() = trace.fileName();
    std::fflush(stderr);
    const int savedStderr = dup(STDERR_FILENO);
    dup2(trace.handle(), STDERR_FILENO);
    qputenv("WAYLAND_DEBUG", "client");

    // Wayland only; where Qt's wayland platform is missing the platform list falls through.
    qputenv("QT_QPA_PLATFORM", "wayland;offscreen");
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("wayland")) {
        dup2(savedStderr, STDERR_FILENO);
        std::fprintf(stderr, "SKIP: Qt's wayland platform is not available here\n");
        return 77;
    }
    WaylandOwnersTest test;
    const int status = QTest::qExec(&test, argc, argv);
    // What Qt warned about, for a failing run's log.
    dup2(savedStderr, STDERR_FILENO);
    if (status != 0) {
        QFile f(tracePath());
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : f.readAll().split('\n')) {
                if (!line.contains("xdg_") && !line.contains("wl_")) {
                    std::fprintf(stderr, "%s\n", line.constData());
                }
            }
        }
    }
    // Ends here, without tearing down Qt's wayland connection: under load that teardown was
    // seen to hang after every test had passed (Qt 6.4), which only a timeout then ended.
    trace.remove();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

#include "tst_wayland_owners.moc"
