#include "shell/mainwindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <vector>

#include "backups/backupnow.h"
#include "backups/restorewindow.h"
#include "data/datafolder.h"
#include "forms/commondialog.h"
#include "forms/controls.h"
#include "forms/keys.h"
#include "forms/platform.h"
#include "forms/twips.h"
#include "reports/reportdialog.h"
#include "shell/shell.h"
#include "shell/splash.h"

namespace tally::shell {

using namespace tally::forms;

namespace {

const QColor kFormGrey = rgb(224, 224, 224);
const QColor kLightGrey = rgb(192, 192, 192);
const QColor kGreen = rgb(0, 128, 0);
const QColor kPaleYellow = rgb(255, 255, 192);

// Both the size of buttons_ and captions_ and the highest button number in the table. The numbers
// in the table have to run from 1 to this value without gaps or repeats: a higher one would write
// past the end, and a missing one would leave a null caption that hideCaptions() dereferences.
constexpr int kButtonCount = 13;

// Selects the slot that buildToolbar() connects to the button. Only Launch reads target and kind,
// so the Help and Exit entries leave those at their defaults.
enum class Command { Launch, Help, Exit };

// One toolbar button with its hover caption and its command.
struct ToolbarEntry {
    // Identity, not position: button 10 stands fifth from the left, between 4 and 5. Its index in
    // buttons_ and captions_ is this number less one.
    int button = 0;  // n of `SSCommand<n>`
    // Measured inside the toolbar panel, while captionLeft is measured on the client area. The
    // panel sits at 0, 0, so the two can be compared directly: button 1 at 120 has its caption at
    // 240.
    int left = 0;
    QString picture;
    QSize pixels;
    int label = 0;  // n of `Label<n>`, the hover caption
    QString caption;
    int captionLeft = 0;
    QSize captionSize;  // twips, the design size before auto-size
    Command command = Command::Launch;
    QString target = {};  // Launch: the form it opens, and by which protocol
    LaunchKind kind = LaunchKind::Full;
};

// Maps a bare picture name to its path in the Qt resources, so "logo" becomes
// ":/pictures/logo.svg". The name must come without folder or extension.
QString picture(const char* name) {
    return QStringLiteral(":/pictures/") + QLatin1String(name) + QStringLiteral(".svg");
}

// The toolbar from left to right. Buttons of one group share a picture; only the hover
// caption tells them apart.
const std::vector<ToolbarEntry>& toolbarEntries() {
    // The lambda runs once, on the first call, and later calls return the same vector.
    // buildToolbar() walks it twice and so sees identical entries in both passes.
    static const std::vector<ToolbarEntry> entries = [] {
        const QString form = picture("toolbar-form");
        const QString book = picture("toolbar-book");
        const QString squares = picture("toolbar-squares");
        const QString paper = picture("toolbar-paper");
        const QString folder = picture("toolbar-folder");
        const QString helpPic = picture("toolbar-help");
        const QString exitPic = picture("toolbar-exit");
        const QSize small(16, 16);
        const QSize wide(24, 22);
        const QSize tiny(13, 13);
        return std::vector<ToolbarEntry>{
            {.button = 1,
             .left = 120,
             .picture = form,
             .pixels = small,
             .label = 3,
             .caption = QStringLiteral("Vendors Database"),
             .captionLeft = 240,
             .captionSize = {1350, 225},
             .command = Command::Launch,
             .target = kVendors,
             .kind = LaunchKind::Full},
            {.button = 2,
             .left = 480,
             .picture = form,
             .pixels = small,
             .label = 4,
             .caption = QStringLiteral("Customer Database"),
             .captionLeft = 720,
             .captionSize = {1425, 225},
             .command = Command::Launch,
             .target = kCustomers,
             .kind = LaunchKind::Full},
            {.button = 3,
             .left = 840,
             .picture = form,
             .pixels = small,
             .label = 5,
             .caption = QStringLiteral("Employee Database"),
             .captionLeft = 960,
             .captionSize = {1455, 225},
             .command = Command::Launch,
             .target = kEmployees,
             .kind = LaunchKind::Full},
            {.button = 4,
             .left = 1200,
             .picture = form,
             .pixels = small,
             .label = 6,
             .caption = QStringLiteral("Inventory Database"),
             .captionLeft = 1320,
             .captionSize = {1425, 225},
             .command = Command::Launch,
             .target = kInventory,
             .kind = LaunchKind::Full},
            {.button = 10,
             .left = 1680,
             .picture = book,
             .pixels = wide,
             .label = 14,
             .caption = QStringLiteral("Contacts"),
             .captionLeft = 1800,
             .captionSize = {690, 255},
             .command = Command::Launch,
             .target = kContacts,
             .kind = LaunchKind::Full},
            {.button = 5,
             .left = 2160,
             .picture = squares,
             .pixels = small,
             .label = 7,
             .caption = QStringLiteral("Sales Prospects"),
             .captionLeft = 2280,
             .captionSize = {1170, 225},
             .command = Command::Launch,
             .target = kProspects,
             .kind = LaunchKind::Full},
            {.button = 6,
             .left = 2520,
             .picture = squares,
             .pixels = small,
             .label = 8,
             .caption = QStringLiteral("Sales Appointments"),
             .captionLeft = 2520,
             .captionSize = {1425, 225},
             .command = Command::Launch,
             .target = kAppointments,
             .kind = LaunchKind::Full},
            {.button = 7,
             .left = 2880,
             .picture = squares,
             .pixels = small,
             .label = 9,
             .caption = QStringLiteral("Sales Record"),
             .captionLeft = 3000,
             .captionSize = {990, 225},
             .command = Command::Launch,
             .target = kSales,
             .kind = LaunchKind::Full},
            {.button = 8,
             .left = 3360,
             .picture = paper,
             .pixels = wide,
             .label = 10,
             .caption = QStringLiteral("Income"),
             .captionLeft = 3480,
             .captionSize = {555, 225},
             .command = Command::Launch,
             .target = kIncome,
             .kind = LaunchKind::Full},
            {.button = 9,
             .left = 3720,
             .picture = paper,
             .pixels = wide,
             .label = 11,
             .caption = QStringLiteral("Expenses"),
             .captionLeft = 3840,
             .captionSize = {720, 225},
             .command = Command::Launch,
             .target = kExpenses,
             .kind = LaunchKind::Full},
            {.button = 11,
             .left = 4200,
             .picture = folder,
             .pixels = tiny,
             .label = 15,
             .caption = QStringLiteral("Account Manager"),
             .captionLeft = 4320,
             .captionSize = {1305, 225},
             .command = Command::Launch,
             .target = kAccountChooser,
             .kind = LaunchKind::Chooser},
            {.button = 12,
             .left = 4680,
             .picture = helpPic,
             .pixels = small,
             .label = 12,
             .caption = QStringLiteral("Help"),
             .captionLeft = 4800,
             .captionSize = {360, 225},
             .command = Command::Help},
            {.button = 13,
             .left = 5040,
             .picture = exitPic,
             .pixels = wide,
             .label = 13,
             .caption = QStringLiteral("Exit"),
             .captionLeft = 5280,
             .captionSize = {285, 225},
             .command = Command::Exit},
        };
    }();
    return entries;
}

// Holds the replaceable time source in a function-local static, returned by reference so that
// setClock() can assign through it. It starts out as an empty function, which now() takes to mean
// the system clock.
std::function<QDateTime()>& clockSource() {
    static std::function<QDateTime()> clock;
    return clock;
}

// The test for an empty function is needed because calling an empty std::function throws.
QDateTime now() {
    const auto& clock = clockSource();
    return clock ? clock() : QDateTime::currentDateTime();
}

// The locale's short time form to the minute. Some locales (C among them) put seconds into
// it, which a panel that changes once a minute would show standing still.
QString shortTimeFormat(const QLocale& locale) {
    // Matches a run of s together with whatever separator stands before it, but stops at hour,
    // minute and AM/PM letters. "HH:mm:ss" loses ":ss" and becomes "HH:mm"; "h:mm:ss AP" becomes
    // "h:mm AP" with its blank kept. A format without seconds passes through unchanged.
    static const QRegularExpression seconds(QStringLiteral("[^hHmaApP]*s+"));
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(seconds);
    return format;
}

// Sets the object name on the menu and also on the action that stands for it in the bar, so a
// lookup by name can reach either one. An ampersand in the caption marks the keyboard letter.
QMenu* addMenu(QMenuBar* bar, const char* name, const char* caption) {
    QMenu* menu = bar->addMenu(QString::fromLatin1(caption));
    menu->setObjectName(QLatin1String(name));
    menu->menuAction()->setObjectName(QLatin1String(name));
    return menu;
}

// Same double naming as addMenu(), for a menu nested in another menu.
QMenu* addSubmenu(QMenu* parent, const char* name, const char* caption) {
    QMenu* menu = parent->addMenu(QString::fromLatin1(caption));
    menu->setObjectName(QLatin1String(name));
    menu->menuAction()->setObjectName(QLatin1String(name));
    return menu;
}

template <typename F>
QAction* addEntry(QMenu* menu, const char* name, const char* caption, F&& handler) {
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QLatin1String(name));
    QObject::connect(action, &QAction::triggered, menu, std::forward<F>(handler));
    return action;
}

// Separators are actions too, and naming them lets each be found like an entry.
void addSeparator(QMenu* menu, const char* name) {
    menu->addSeparator()->setObjectName(QLatin1String(name));
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : Form(kMainWindow, parent) {
    setWindowTitle(programTitle());
    setWindowIcon(QIcon(picture("icon")));

    // Controls are placed on the client area below the menu bar, measured from its top left.
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    // Tracking on, so that moves over the bare client area reach the form (a widget without
    // tracking swallows button-less moves); QWidget ignores them and they propagate up.
    client_->setMouseTracking(true);
    client_->setAutoFillBackground(true);
    QPalette pal = client_->palette();
    pal.setColor(QPalette::Window, kFormGrey);
    client_->setPalette(pal);

    buildLogoPanel(client_);
    buildToolbar(client_);
    buildMenus();
    buildStatusBar();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar_);
    layout->addWidget(client_, 1);
    layout->addWidget(statusBar_);

    dialog_ = new CommonDialog(this, QStringLiteral("CommonDialog1"));
    dialog_->helpFile = QDir(data::dataFolder()).filePath(QStringLiteral("Tally.hlp"));

    // Design size is the client area under the menu bar; the status bar takes its bottom.
    setDesignGeometry(15, 645, 9570, 6690);
    resize(width(), height() + menuBar_->sizeHint().height());

    // The form's own background: moving over it hides every caption.
    connect(this, &Form::mouseMoved, this, [this] { hideCaptions(); });
    // Enter on a toolbar button reached by Tab presses it, as Space does.
    installFormKeys(this, {});
    setHelpSection(this, QStringLiteral("main"));
    // F1 in any window opens the guide at what that window is about, beside it.
    installHelpKey([self = QPointer<MainWindow>(this)](QWidget* window) {
        if (self) {
            self->helpFor(window);
        }
    });
}

MainWindow::~MainWindow() = default;

void MainWindow::buildToolbar(QWidget* client) {
    // The captions lie on the form under the toolbar's bottom 15 twips: built first, so the
    // panel covers them.
    buttons_.resize(kButtonCount);
    captions_.resize(kButtonCount);
    for (const ToolbarEntry& e : toolbarEntries()) {
        auto* caption = place(new Label, client, QStringLiteral("Label%1").arg(e.label),
                              e.captionLeft, 600, e.captionSize.width(), e.captionSize.height());
        // The captions' default font: at 7.5 points every caption, border included, takes at
        // most its design size; the text sits right inside the border, with no indent.
        caption->setFont(designFont(QStringLiteral("MS Sans Serif"), 7.5));
        caption->setBackColor(kPaleYellow);
        caption->setBorderSingle(true);
        caption->setIndent(0);
        caption->setCaption(e.caption);
        caption->setAutoSize(true);
        caption->hide();
        captions_[e.button - 1] = caption;
    }

    toolbar_ = place(new SSPanel, client, QStringLiteral("SSPanel1"), 0, 0, 9615, 615);
    toolbar_->setBackColor(kLightGrey);
    connect(toolbar_, &SSPanel::mouseMoved, this, [this] { hideCaptions(); });

    for (const ToolbarEntry& e : toolbarEntries()) {
        auto* b = place(new SSCommand, toolbar_, QStringLiteral("SSCommand%1").arg(e.button),
                        e.left, 120, 375, 375);
        b->setPicture(e.picture, e.pixels);
        // A picture alone names nothing: a screen reader speaks the hover caption.
        b->setAccessibleName(e.caption);
        buttons_[e.button - 1] = b;
        const int n = e.button;
        connect(b, &SSCommand::mouseMoved, this, [this, n] { showCaptionOf(n); });
        // Reached by Tab, the button shows its caption as a pointer over it would.
        connect(b, &SSCommand::focusedByKeyboard, this, [this, n] { showCaptionOf(n); });
        switch (e.command) {
            case Command::Launch:
                connect(b, &QPushButton::clicked, this,
                        [this, target = e.target, kind = e.kind] { launch(target, kind); });
                break;
            case Command::Help:
                connect(b, &QPushButton::clicked, this, &MainWindow::help);
                break;
            case Command::Exit:
                connect(b, &QPushButton::clicked, this, &MainWindow::exitProgram);
                break;
        }
    }
    toolbar_->raise();
}

// Picture and labels are children of logo_, so the single hide() in launchModule() takes the whole
// panel off the screen.
void MainWindow::buildLogoPanel(QWidget* client) {
    logo_ = place(new SSPanel, client, QStringLiteral("SSPanel2"), 1320, 1080, 6975, 4335);
    logo_->setBackColor(kLightGrey);

    auto* pic = place(new PictureBox, logo_, QStringLiteral("Picture1"), 360, 360, 1335, 975);
    pic->setPicture(picture("logo"));

    auto* title = place(new Label, logo_, QStringLiteral("Label1"), 1320, 1440, 4935, 975);
    title->setFont(designFont(QStringLiteral("Broadview"), 27.75));
    title->setForeColor(kGreen);
    title->setDesignAlignment(2);
    title->setTransparent();
    title->setCaption(programTitle());

    auto* purpose = place(new Label, logo_, QStringLiteral("Label2"), 480, 2640, 6255, 1095);
    purpose->setFont(designFont(QStringLiteral("MS Sans Serif"), 18));
    purpose->setForeColor(Qt::black);
    purpose->setDesignAlignment(2);
    purpose->setTransparent();
    purpose->setWordWrap(true);
    purpose->setCaption(QStringLiteral("Front End Data Storage for Business!"));
}

void MainWindow::buildMenus() {
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("menuBar"));
    // The menu bar lies outside the form's client area: moving over it is no form move.
    menuBar_->setAttribute(Qt::WA_NoMousePropagation);

    auto full = [this](const QString& target) {
        return [this, target] { launch(target, LaunchKind::Full); };
    };
    auto shortForm = [this](const QString& target) {
        return [this, target] { launch(target, LaunchKind::Short); };
    };

    // Every entry has an access key, unique in its menu, so that the keyboard reaches it
    // in one key once the menu is open; Exit has Ctrl+Q too, as desktop programs do.
    QMenu* file = addMenu(menuBar_, "mnuFile", "&File");
    // The backups of the data folder (src/backups).
    addEntry(file, "mnuFileBackup", "Back Up &Now", [this] { backups::backUpNow(this); });
    addEntry(file, "mnuFileRestore", "&Restore...", [this] { backups::openRestoreWindow(this); });
    addSeparator(file, "bar10");
    addEntry(file, "mnuFILEexit", "E&xit", [this] {
        exitProgram();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* databases = addMenu(menuBar_, "mnuDATABASES", "&Databases");
    QMenu* company = addSubmenu(databases, "mnuDataCompany", "&Company Data");
    addEntry(company, "mnuCompanyVendors", "&Vendors", shortForm(kVendors));
    addSeparator(company, "bar2");
    addEntry(company, "mnuInventory", "&Inventory", full(kInventory));
    addSeparator(company, "bar3");
    addEntry(company, "mnuEmploy", "&Employees", full(kEmployees));
    addSeparator(company, "bar4");
    addEntry(company, "mnuCustomers", "C&ustomers", shortForm(kCustomers));
    addSeparator(company, "bar43");
    addEntry(company, "mnuContact", "C&ontacts", full(kContacts));
    addSeparator(databases, "bar1");
    QMenu* sales = addSubmenu(databases, "mnuDataSales", "&Sales");
    addEntry(sales, "mnuProspect", "Sales &Prospects", full(kProspects));
    addSeparator(sales, "bar5");
    addEntry(sales, "mnuAppointments", "&Appointments", full(kAppointments));
    addSeparator(sales, "bar6");
    addEntry(sales, "mnuRecord", "Sales &Record", full(kSales));
    addSeparator(databases, "bar9");
    QMenu* finance = addSubmenu(databases, "mnuFinance", "&Financial");
    addEntry(finance, "mnuIncome", "&Income", full(kIncome));
    addSeparator(finance, "bar7");
    addEntry(finance, "mnuExpense", "&Expenses", full(kExpenses));

    QMenu* tools = addMenu(menuBar_, "mnuTools", "&Tools");
    addEntry(tools, "mnuAcct", "&Account Manager",
             [this] { launch(kAccountChooser, LaunchKind::Chooser); });

    // Reports of the tables, beside the modules (reports/reportdialog.h).
    QMenu* reports = addMenu(menuBar_, "mnuReports", "&Reports");
    auto report = [this](reports::ReportKind kind) {
        return [this, kind] { reports::showReportDialog(this, {.kind = kind}); };
    };
    addEntry(reports, "mnuReportsTable", "&Table List...", report(reports::ReportKind::TableList));
    addEntry(reports, "mnuReportsLedger", "&Ledger for a Period...",
             report(reports::ReportKind::Ledger));
    addEntry(reports, "mnuReportsMonths", "&Income and Expenses by Month...",
             report(reports::ReportKind::IncomeAndExpenses));

    QMenu* helpMenu = addMenu(menuBar_, "mnuHelp", "&Help");
    addEntry(helpMenu, "mnuHelpIndex", "&Index", [this] { help(); });
    addSeparator(helpMenu, "bar8");
    addEntry(helpMenu, "mnuHelpAbout", "&About", [this] { about(); });
}

// Ends with a first refresh, which fills the date and time panels and also starts the timer. Both
// panels and the timer must exist by then.
void MainWindow::buildStatusBar() {
    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("StatusBar1"));
    statusBar_->setFont(designFont(QStringLiteral("MS Sans Serif"), 13.5));
    statusBar_->setFixedHeight(twipsToPixels(615));
    // Moves over the status bar raise no form event, so they leave the captions alone.
    statusBar_->setAttribute(Qt::WA_NoMousePropagation);

    // Makes one panel and adds it from left to right. The first gets stretch 1 and absorbs the
    // spare width, which pushes the date and time panels, at stretch 0, to the right edge.
    auto panel = [this](const char* name, int stretch) {
        auto* label = new QLabel(statusBar_);
        label->setObjectName(QLatin1String(name));
        label->setContentsMargins(4, 0, 4, 0);
        statusBar_->addWidget(label, stretch);
        return label;
    };
    panel("Panel1", 1)->setText(QStringLiteral("Tallymoor Data Storage"));
    datePanel_ = panel("Panel2", 0);
    timePanel_ = panel("Panel3", 0);

    clockTimer_ = new QTimer(this);
    clockTimer_->setObjectName(QStringLiteral("StatusClock"));
    // Single-shot because every refresh works out its own wait from the current time; a late
    // wake-up is corrected by the next one and does not add up, as it could with a fixed interval.
    clockTimer_->setSingleShot(true);
    // Qt's default coarse timer may be off by 5 percent, which is 3 seconds on a full minute. The
    // time would then change visibly late, or the wake-up would come early and write the old
    // minute again.
    clockTimer_->setTimerType(Qt::PreciseTimer);
    connect(clockTimer_, &QTimer::timeout, this, &MainWindow::refreshStatusBar);
    refreshStatusBar();
}

// Takes the splash form down once the main window loads. If none is found nothing happens, so the
// main window can also load without a splash.
void MainWindow::load() {
    if (Form* splash = Forms::instance().find(kSplash)) {
        splash->unloadForm();
    }
}

// Numbers are 1-based: 1 gives buttons_[0], 13 gives the last one, and 0 or 14 gives null.
SSCommand* MainWindow::button(int n) const {
    return n >= 1 && n <= kButtonCount ? buttons_[n - 1] : nullptr;
}

// Takes the button's number, not the label's: captionOf(1) returns the widget named Label3.
// Out-of-range numbers give null, as in button().
Label* MainWindow::captionOf(int button) const {
    return button >= 1 && button <= kButtonCount ? captions_[button - 1] : nullptr;
}

// The returned form can be ignored, because on null launchModule() has left this window enabled
// and there is nothing to undo here.
void MainWindow::launch(const QString& target, LaunchKind kind) {
    launchModule(*this, *logo_, target, kind);
}

void MainWindow::help() {
    showGuide(this, QString());
}

void MainWindow::helpFor(QWidget* window) {
    showGuide(window, helpSection(window));
}

void MainWindow::showGuide(QWidget* window, const QString& section) {
    setMousePointer(kPointerHourglass);
    dialog_->helpContext = section;
    dialog_->showHelp(window);
    setMousePointer(kPointerDefault);
}

void MainWindow::about() {
    auto* splash = qobject_cast<SplashForm*>(Forms::instance().show(kSplash));
    if (splash == nullptr) {
        return;
    }
    splash->okButton()->show();
    splash->handOverTimer()->stop();
    setFormEnabled(false);
}

void MainWindow::exitProgram() {
    // The before-exit hook may show a message box; a second Exit meanwhile must not re-enter.
    if (exiting_) {
        return;
    }
    exiting_ = true;
    setMousePointer(kPointerHourglass);
    // False means the exit is refused. Pointer and flag are both put back, so the program carries
    // on and a later Exit asks the hook again. When the hook agrees, the flag stays set and
    // further Exit requests do nothing.
    if (!runBeforeExitHook()) {
        setMousePointer(kPointerDefault);
        exiting_ = false;
        return;
    }
    Platform::instance().endProgram();
}

// Ignoring the event first stops Qt from hiding the window on its own. The close box thus takes
// the same path as the Exit button and menu entry, and the window stays open if the hook refuses.
void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    // While disabled the window takes no input, its close box included: a module form or the
    // About box is open and gives control back first.
    if (isEnabled()) {
        exitProgram();
    }
}

// Sets every caption on each call, so at most one is visible: for button 10 only captions_[9],
// "Contacts", is shown. It runs on every mouse move over a button, which costs little because
// setVisible() does nothing when the state already matches.
void MainWindow::showCaptionOf(int button) {
    for (int i = 0; i < kButtonCount; ++i) {
        captions_[i]->setVisible(i == button - 1);
    }
}

// Expects every slot to be filled, which holds once buildToolbar() has run; the mouse moves that
// lead here are connected after the captions are made.
void MainWindow::hideCaptions() {
    for (Label* caption : captions_) {
        caption->setVisible(false);
    }
}

// Date, time and the next wait all come from one reading of the clock, so a refresh at midnight
// cannot pair the old date with the new time.
void MainWindow::refreshStatusBar() {
    const QDateTime t = now();
    const QLocale locale;
    datePanel_->setText(locale.toString(t.date(), QLocale::ShortFormat));
    timePanel_->setText(locale.toString(t.time(), shortTimeFormat(locale)));
    // Wake just after the next minute begins, so the time turns over with the clock.
    const int intoMinute = t.time().second() * 1000 + t.time().msec();
    // At 56.7 seconds past the minute, intoMinute is 56700 and the wait is 60000 - 56700 + 20 =
    // 3320 ms. The result lies between 21 and 60020, so it is never zero or negative. The extra 20
    // ms keep a slightly early wake-up from landing in the old minute.
    clockTimer_->start(60000 - intoMinute + 20);
}

// The source is shared by all main windows in the process. The constructor already refreshes the
// status bar, so a clock meant for the first display has to be set before the window is built; set
// later, it shows at the next timer wake-up. An empty function brings back the system time. The
// wait is computed from this clock too: one frozen at 30 seconds past the minute causes a refresh
// every 30020 ms.
void MainWindow::setClock(std::function<QDateTime()> clock) {
    clockSource() = std::move(clock);
}

}  // namespace tally::shell
