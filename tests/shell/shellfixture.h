// Shared set-up of the shell tests: the forms registry with the shell's forms and small
// stand-in module forms, a trace of form operations, and mouse moves delivered the way the
// application delivers them (to the widget under the point, propagating up).
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "data/datafolder.h"
#include "forms/controls.h"
#include "forms/fonts.h"
#include "forms/form.h"
#include "forms/twips.h"
#include "shell/mainwindow.h"
#include "shell/shell.h"
#include "support/testplatform.h"

namespace shelltest {

using tally::forms::Form;
using tally::forms::Forms;

// A module form standing in for a record editor or the account chooser. Its load handler
// notes what the main window looked like while the target loaded.
class ModuleForm : public Form {
public:
    explicit ModuleForm(const QString& name, std::function<void(ModuleForm&)> onLoad)
        : Form(name), onLoad_(std::move(onLoad)) {
        setNoTitleBar();
        setDesignGeometry(1500, 1500, 3000, 2000);
    }

protected:
    void load() override {
        if (onLoad_) {
            onLoad_(*this);
        }
    }

private:
    std::function<void(ModuleForm&)> onLoad_;
};

// Records hide events of a widget into the trace as "hide <objectName>".
class HideWatcher : public QObject {
public:
    HideWatcher(QWidget* watched, QStringList* trace) : QObject(watched), trace_(trace) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) {
            *trace_ << QStringLiteral("hide ") + watched->objectName();
        }
        return false;
    }

private:
    QStringList* trace_;
};

inline tally::shell::MainWindow* mainWindow() {
    return Forms::instance().find<tally::shell::MainWindow>(QStringLiteral("Form1"));
}

// Registers a stand-in module form whose load writes
// "loading <name>: pointer <Form1's pointer> enabled <0|1> logo <0|1>" into the trace.
inline void registerModule(const QString& name, QStringList* trace) {
    Forms::instance().registerForm(name, [name, trace] {
        return std::make_unique<ModuleForm>(name, [trace](ModuleForm& self) {
            auto* main = mainWindow();
            if (main == nullptr) {
                return;
            }
            *trace << QStringLiteral("loading %1: pointer %2 enabled %3 logo %4")
                          .arg(self.objectName())
                          .arg(main->mousePointer())
                          .arg(main->isEnabled() ? 1 : 0)
                          .arg(main->logoPanel()->isVisibleTo(main) ? 1 : 0);
        });
    });
}

// A mouse move without buttons at `point` of `window`, delivered to the widget under it.
inline void moveAt(QWidget* window, QPoint point) {
    QWidget* target = window->childAt(point);
    if (target == nullptr) {
        target = window;
    }
    const QPoint local = target->mapFrom(window, point);
    QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(target->mapToGlobal(local)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
}

// A mouse move over the middle of a widget.
inline void moveOver(QWidget* widget) {
    QWidget* window = widget->window();
    moveAt(window, widget->mapTo(window, widget->rect().center()));
}

// A point of the main window given in twips of its client area (where its controls are placed).
inline QPoint clientPoint(tally::shell::MainWindow* main, int left, int top) {
    QWidget* client = main->toolbar()->parentWidget();
    return client->mapTo(main, tally::forms::twipsPoint(left, top));
}

// One control of a form's design: where it lies (twips, in its parent) and how it looks.
// An empty caption, an invalid colour or an empty face is not checked.
struct ControlDesign {
    QString parent;  // objectName of the widget it lies on
    QRect twips;
    QString caption;
    QColor foreColor;
    QString face;
    double points = 0;
    bool centred = false;
};

// Checks the control `name` of `form` against its design; the caller's QCOMPARE reports.
inline void checkDesign(QWidget* form, const QString& name, const ControlDesign& d) {
    auto* w = form->findChild<QWidget*>(name);
    QVERIFY2(w != nullptr, qPrintable(name));
    // Controls of the same name lie on different panels; the one on the stated parent counts.
    for (QWidget* candidate : form->findChildren<QWidget*>(name)) {
        if (candidate->parentWidget()->objectName() == d.parent) {
            w = candidate;
        }
    }
    QCOMPARE(w->parentWidget()->objectName(), d.parent);
    QCOMPARE(w->geometry(),
             tally::forms::twipsRect(d.twips.x(), d.twips.y(), d.twips.width(), d.twips.height()));
    auto* label = qobject_cast<tally::forms::Label*>(w);
    if (!d.caption.isEmpty()) {
        QVERIFY2(label != nullptr, qPrintable(name));
        QCOMPARE(label->caption(), d.caption);
    }
    if (d.foreColor.isValid()) {
        QCOMPARE(w->palette().color(QPalette::WindowText), d.foreColor);
    }
    if (!d.face.isEmpty()) {
        QCOMPARE(w->font().family(), d.face);
        QCOMPARE(w->font().pointSizeF(), d.points);
        QCOMPARE(w->font().weight(), QFont::Normal);
    }
    if (label != nullptr) {
        QCOMPARE(bool(label->alignment() & Qt::AlignHCenter), d.centred);
    }
}

// The state every shell test starts from: the program's font faces, scripted platform, the
// shell's forms, a trace of form operations, and a data folder that is there (an empty one),
// so that no start-up asks the first run's question whatever the user's home holds.
struct ShellFixture {
    tally::testsupport::TestPlatform* platform = nullptr;
    QStringList trace;
    QTemporaryDir dataFolder;

    // How long the splash screen is up: the program's time unless a test is not about it.
    void init(std::chrono::milliseconds splashTime = tally::shell::kSplashTime) {
        tally::data::setDataFolder(dataFolder.path());
        // The faces the program shows, as it maps them at start-up.
        tally::forms::installFontSubstitutions();
        platform = &tally::testsupport::TestPlatform::install();
        tally::shell::registerShellForms(splashTime);
        trace.clear();
        Forms::instance().setTrace([this](const QString& line) { trace << line; });
    }

    void cleanup() {
        tally::data::setDataFolder({});
        Forms::instance().reset();
        tally::shell::setBeforeExitHook({});
        tally::shell::MainWindow::setClock({});
        // Forms unloaded from inside a handler are destroyed by the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The main window as the splash timer leaves it: loaded, shown, enabled.
    tally::shell::MainWindow* showMainWindow() {
        Forms::instance().show(QStringLiteral("Form1"));
        auto* main = mainWindow();
        if (main != nullptr) {
            new HideWatcher(main->logoPanel(), &trace);
            main->activateWindow();
        }
        trace.clear();
        return main;
    }
};

}  // namespace shelltest

Q_DECLARE_METATYPE(shelltest::ControlDesign)
