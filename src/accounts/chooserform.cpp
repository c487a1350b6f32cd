#include "accounts/chooserform.h"

#include "forms/controls.h"
#include "forms/keys.h"
#include "forms/navigation.h"
#include "forms/twips.h"

namespace tally::accounts {

namespace {

const QColor kBlue(0, 0, 255);
const QColor kShadow(128, 128, 128);

// One row of kFrames. The place is relative to the form and in twips; the button's place inside
// its frame and its height are the same for all rows, so only its width is given here.
struct ChoiceFrame {
    const char* frame;
    bool threeD;
    const char* caption;
    int left, top, width;
    const char* button;
    int buttonWidth;
    const char* ledger;  // empty: the Close button
};

// Frames in the order of their buttons; every frame is 855 twips high.
const ChoiceFrame kFrames[] = {
    {"Frame1", false, "Checking", 600, 1560, 2535, "Command1", 975, "frmchecking"},
    {"SSFrame1", true, "Payroll", 600, 2520, 2535, "Command2", 975, "frmpayroll"},
    {"SSFrame2", true, "Loans", 3720, 1560, 2535, "Command3", 975, "frmloans"},
    {"SSFrame3", true, "Investments", 3720, 2520, 2535, "Command4", 975, "frminvest"},
    {"SSFrame4", true, "Close", 1920, 3360, 3015, "Command5", 1455, ""},
};

constexpr int kFrameHeight = 855;
constexpr int kButtonLeft = 1080;
constexpr int kButtonTop = 240;
constexpr int kButtonHeight = 375;
// A drop shadow lies 120 twips right of and below its control and reaches 15 twips under it.
constexpr int kShadowOffset = 120;
constexpr int kShadowDepth = 135;

// The number serves only to form the object name, Shape1 and so on, so callers must keep it
// unique.
forms::Shape* shadow(QWidget* parent, int number, int left, int top, int width, int height) {
    auto* s = forms::place(new forms::Shape, parent, QStringLiteral("Shape%1").arg(number), left,
                           top, width, height);
    s->setFillColor(kShadow);
    return s;
}

}  // namespace

ChooserForm::ChooserForm() : Form(QStringLiteral("Form3")) {
    using forms::place;
    setNoTitleBar();
    setOwnerForm(forms::Forms::instance().mainForm());
    setDesignGeometry(1515, 1725, 6765, 4260);
    // Esc runs Close; Enter presses the focused button, as Space does.
    forms::installFormKeys(this, {.enter = {}, .escape = [this] { closeChooser(); }});

    // Shadows before the controls they belong to, so that they lie behind them.
    shadow(this, 2, 840, 720, 5295, kShadowDepth);
    shadow(this, 1, 6120, 240, kShadowDepth, 615);
    auto* panel = place(new forms::SSPanel, this, QStringLiteral("SSPanel1"), 600, 120, 5535, 615);
    panel->setFont(forms::designFont(QStringLiteral("MS Sans Serif"), 18));
    panel->setCaption(QStringLiteral("Account Manager!"));
    // No title bar shows it: the title names the window in window lists and to screen readers.
    setWindowTitle(panel->caption());
    forms::setHelpSection(this, QStringLiteral("accounts"));
    panel->setCaptionColor(kBlue);
    panel->setBackColor(QColor(192, 192, 192));

    auto* picture =
        place(new forms::PictureBox, this, QStringLiteral("Picture1"), 600, 960, 855, 615);
    picture->setPicture(QStringLiteral(":/pictures/chooser.svg"));

    auto* label = place(new forms::Label, this, QStringLiteral("Label1"), 1680, 1080, 4575, 375);
    label->setFont(forms::designFont(QStringLiteral("Moderne"), 12));
    label->setForeColor(kBlue);
    label->setCaption(QStringLiteral("Choose an account from the list below."));

    int shape = 3;
    for (const ChoiceFrame& f : kFrames) {
        auto* frame = place(new forms::Frame(nullptr, f.threeD), this, QString::fromLatin1(f.frame),
                            f.left, f.top, f.width, kFrameHeight);
        frame->setFont(forms::designFont(QStringLiteral("MS Sans Serif"), 9.75));
        frame->setTitle(QString::fromLatin1(f.caption));
        frame->setCaptionColor(kBlue);
        const int shadowLeft = kButtonLeft + kShadowOffset;
        const int shadowTop = kButtonTop + kShadowOffset;
        shadow(frame, shape++, shadowLeft, kButtonTop + kButtonHeight - 15,
               f.buttonWidth - kShadowOffset, kShadowDepth);
        shadow(frame, shape++, kButtonLeft + f.buttonWidth - 15, shadowTop, kShadowDepth,
               kButtonHeight);
        // No caption: the frame's caption labels the button, which has no access key. Assistive
        // tools read the frame's caption as the button's name.
        auto* button = place(new QPushButton, frame, QString::fromLatin1(f.button), kButtonLeft,
                             kButtonTop, f.buttonWidth, kButtonHeight);
        button->setAccessibleName(frame->title());
        const QString ledger = QString::fromLatin1(f.ledger);
        if (ledger.isEmpty()) {
            connect(button, &QPushButton::clicked, this, &ChooserForm::closeChooser);
        } else {
            connect(button, &QPushButton::clicked, this, [this, ledger] { openLedger(ledger); });
        }
    }
}

void ChooserForm::openLedger(const QString& form) {
    forms::openOwnedForm(this, form, true);
}

void ChooserForm::closeChooser() {
    forms::returnToMainWindow(this, forms::ReturnOrder::ShowMainFirst);
}

}  // namespace tally::accounts
