#include "shell/splash.h"

#include <QTimer>

#include "forms/accessibility.h"
#include "forms/controls.h"
#include "forms/keys.h"
#include "forms/navigation.h"
#include "forms/twips.h"
#include "shell/firstrun.h"
#include "shell/shell.h"

namespace tally::shell {

using namespace tally::forms;

namespace {
const QColor kLightGrey = rgb(192, 192, 192);
const QColor kGreen = rgb(0, 128, 0);
}  // namespace

SplashForm::SplashForm(std::chrono::milliseconds shownFor, QWidget* parent)
    : Form(kSplash, parent), shownFor_(shownFor) {
    setNoTitleBar();
    setOwnerForm(kMainWindow);
    setDesignGeometry(2115, 780, 5745, 5655);
    setWindowTitle(kAboutTitle);
    setHelpSection(this, QStringLiteral("main"));
    speakAsDialog(this);

    auto* panel = place(new SSPanel, this, QStringLiteral("SSPanel1"), 0, 0, 5775, 5655);
    panel->setBackColor(kLightGrey);

    auto* picture = place(new PictureBox, panel, QStringLiteral("Picture1"), 600, 360, 975, 855);
    picture->setPicture(QStringLiteral(":/pictures/logo.svg"));

    auto* title = place(new Label, panel, QStringLiteral("Label1"), 1200, 1440, 3975, 735);
    title->setFont(designFont(QStringLiteral("Broadview"), 24));
    title->setForeColor(kGreen);
    title->setDesignAlignment(2);
    title->setTransparent();
    title->setCaption(programTitle());

    auto* purpose = place(new Label, panel, QStringLiteral("Label2"), 600, 2280, 4815, 855);
    purpose->setFont(designFont(QStringLiteral("MS Sans Serif"), 18));
    purpose->setForeColor(Qt::black);
    purpose->setDesignAlignment(2);
    purpose->setTransparent();
    purpose->setWordWrap(true);
    purpose->setCaption(QStringLiteral("Front End Data Storage for Small Business"));

    auto* notice = place(new Label, panel, QStringLiteral("Label3"), 360, 4020, 5055, 1260);
    notice->setFont(designFont(QStringLiteral("MS Sans Serif"), 8.25));
    notice->setForeColor(Qt::black);
    notice->setDesignAlignment(2);
    notice->setTransparent();
    notice->setWordWrap(true);
    notice->setCaption(QStringLiteral(
        "Copyright \u00a9 the Tallymoor authors. Tallymoor keeps your business records in "
        "files on your own computer and sends nothing elsewhere. It is provided as is, "
        "without warranty of any kind: keep backup copies of your data folder."));

    ok_ = place(new SSCommand, panel, QStringLiteral("SSCommand1"), 2160, 3360, 1695, 375);
    ok_->setText(QStringLiteral("OK!"));
    ok_->hide();
    connect(ok_, &QPushButton::clicked, this, &SplashForm::okClicked);
    forms::nameButton(ok_);
    // In About mode Enter and Esc press "OK!"; the splash screen takes no key at all.
    auto pressOk = [this] {
        if (!ok_->isHidden()) {
            ok_->click();
        }
    };
    installFormKeys(this, {.enter = pressOk, .escape = pressOk});

    // Enabled from the start: it counts from the form's first show. A precise timer,
    // as a coarse one may fire up to 5 % early.
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(shownFor_);
    connect(timer_, &QTimer::timeout, this, &SplashForm::timerElapsed);
}

void SplashForm::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    if (!shown_.isValid()) {
        shown_.start();
        timer_->start();
    }
}

void SplashForm::timerElapsed() {
    // Never short: a timer event that comes before the form has been up for its time waits
    // for the rest.
    if (shown_.isValid()) {
        const qint64 rest = shownFor_.count() - shown_.elapsed();
        if (rest > 0) {
            timer_->start(static_cast<int>(rest));
            return;
        }
    }
    // Loading the main window unloads this form; nothing of it may be touched afterwards.
    Form* main = Forms::instance().show(kMainWindow);
    if (main == nullptr) {
        return;
    }
    // The first run's question, over the main window now on screen. It waits for the event
    // loop, so that its own event loop does not run inside this handler of an unloaded form.
    QMetaObject::invokeMethod(
        main,
        [main] {
            offerToCreateDataFolder(main);
            runAfterStartHook(main);
        },
        Qt::QueuedConnection);
}

void SplashForm::okClicked() {
    returnToMainWindow(this, ReturnOrder::HideFirst);
}

}  // namespace tally::shell
