#include "accounts/ledgerform.h"

#include <QPainter>
#include <QTextLayout>
#include <algorithm>

#include "accounts/fillbalances.h"
#include "accounts/ledgergrid.h"
#include "accounts/ledgertotalsline.h"
#include "binding/datacontrol.h"
#include "binding/events.h"
#include "binding/formkeys.h"
#include "data/datafolder.h"
#include "forms/controls.h"
#include "forms/keys.h"
#include "forms/twips.h"

namespace tally::accounts {

namespace {

constexpr int kLabelLeft = 120;
constexpr int kLabelWidth = 1815;
constexpr int kLabelHeight = 255;
constexpr int kLabelTop = 60;
constexpr int kLabelPitch = 320;
constexpr int kBoxHeight = 285;
constexpr int kButtonTop = 4680;
constexpr int kButtonWidth = 975;
constexpr int kButtonHeight = 300;
constexpr int kDataHeight = 300;

// The title, word-wrapped within its label. The face that stands in for the title's Impact
// is taller for its size, so two lines at their natural spacing would not fit the
// label's height and the second would be cut through. Lines that would not fit close up
// (never so far that one line's descenders reach the next line's capitals) until the last
// line shows whole.
class TitleLabel : public forms::Label {
protected:
    void paintEvent(QPaintEvent*) override {
        QTextLayout layout(text(), font());
        QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        QList<QTextLine> lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width());
            lines << line;
        }
        layout.endLayout();
        const QFontMetricsF fm(font());
        qreal pitch = fm.lineSpacing();
        if (lines.size() > 1) {
            const qreal fitting = (height() - fm.height()) / static_cast<qreal>(lines.size() - 1);
            pitch = std::max(std::min(pitch, fitting), fm.capHeight() + fm.descent());
        }
        for (int i = 0; i < lines.size(); ++i) {
            lines[i].setPosition(QPointF(0, pitch * i));
        }
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        layout.draw(&painter, QPointF(0, 0));
    }
};

}  // namespace

LedgerForm::LedgerForm(const LedgerDesign& design, const data::FormTable& table)
    : Form(design.form), design_(design), table_(table) {
    using forms::place;
    setNoTitleBar();
    // No title bar shows it: the title names the window in window lists and to screen readers.
    setWindowTitle(design.title);
    forms::setHelpSection(this, QStringLiteral("accounts"));
    setOwnerForm(QStringLiteral("Form3"));
    setDesignGeometry(design.window);

    auto* title = place(new TitleLabel, this, QStringLiteral("Label1"), design.titlePlace);
    title->setFont(forms::designFont(QStringLiteral("Impact"), 15.75));
    title->setForeColor(design.titleColor);
    title->setDesignAlignment(2);
    // A caption wider than its label goes on to further lines, as word-wrapped labels do.
    title->setWordWrap(true);
    title->setCaption(design.title);

    auto* picture =
        place(new forms::PictureBox, this, QStringLiteral("Picture1"), design.picturePlace);
    picture->setPicture(design.picture);
    if (design.financialSources) {
        auto* label =
            place(new forms::Label, picture, QStringLiteral("Label2"), 600, 240, 1215, 615);
        label->setTransparent();
        label->setForeColor(QColor(255, 255, 255));
        label->setDesignAlignment(2);
        label->setWordWrap(true);
        label->setCaption(QStringLiteral("Financial Sources"));
    }

    // The data control first: the text boxes and the grid bind to it.
    const int formWidth = design.window.width;
    const int formHeight = design.window.height;
    dataControl_ = place(new data::DataControl, this, QStringLiteral("Data1"), 0,
                         formHeight - kDataHeight, formWidth, kDataHeight);
    dataControl_->databaseName = data::dataFolder();
    dataControl_->recordSource = table.table;

    for (int i = 0; i < table.fields.size(); ++i) {
        const data::FormField& spec = table.fields[i];
        auto* label = place(new forms::Label, this, QStringLiteral("lblLabels_%1").arg(i),
                            kLabelLeft, kLabelTop + kLabelPitch * i, kLabelWidth, kLabelHeight);
        label->setCaption(spec.name + QLatin1Char(':'));
        const int top = design.boxTops.value(i, kLabelTop + kLabelPitch * i);
        auto* box = place(new forms::TextBox, this, QStringLiteral("txtFields_%1").arg(i),
                          design.boxLeft, top, design.boxWidth, kBoxHeight);
        box->setEntryLimit(spec.entryLimit);
        dataControl_->bind(box, spec.name);
        forms::nameBox(label, box, spec.name);
        boxes_ << box;
    }

    grid_ = new LedgerGrid(dataControl_, table, design.gridBackground, design.cellPoints);
    place(grid_, this, QStringLiteral("DBGrid1"), design.gridPlace);
    // The panel first, so that the buttons stand in front of it.
    auto* panel = place(new forms::Frame(nullptr, true), this, QStringLiteral("SSFrame1"), 120,
                        4440, 5055, 615);
    panel->lower();
    QList<QWidget*> tabOrder(boxes_.begin(), boxes_.end());
    auto command = [this, &tabOrder](const char* name, const char* caption, int left,
                                     void (LedgerForm::*run)()) {
        QPushButton* b = addButton(QLatin1String(name), QLatin1String(caption), left);
        connect(b, &QPushButton::clicked, this, run);
        tabOrder << b;
    };
    command("cmdAdd", "&Add", 240, &LedgerForm::addRecord);
    command("cmdDelete", "&Delete", 1200, &LedgerForm::deleteRecord);
    command("cmdRefresh", "&Refresh", 2160, &LedgerForm::refreshRecords);
    command("cmdUpdate", "&Update", 3120, &LedgerForm::updateRecord);
    command("cmdClose", "&Close", 4080, &LedgerForm::closeLedger);
    // Beside the designed controls: the totals under the grid's rows, and Fill Balances on a
    // ledger that keeps balances.
    grid_->setFooter(new LedgerTotalsLine(dataControl_, table.table));
    if (QPushButton* fill = installFillBalances(this)) {
        tabOrder << fill;
    }
    tabOrder << grid_->view();

    data::connectDataFormEvents(this, dataControl_, data::FormKind::Ledger);
    // Esc with nothing to undo closes the ledger, as its Close does.
    data::installDataFormKeys(this, dataControl_,
                              {.tabOrder = tabOrder, .nothingToUndo = [this] { closeLedger(); }});
}

LedgerForm::~LedgerForm() = default;

QPushButton* LedgerForm::addButton(const QString& name, const QString& caption, int left) {
    auto* button = forms::place(new QPushButton(caption), this, name, left, kButtonTop,
                                kButtonWidth, kButtonHeight);
    forms::nameButton(button);
    button->raise();
    return button;
}

void LedgerForm::load() {
    // A table that cannot be opened is reported through the data control's error event;
    // the form still shows, with nothing to edit.
    (void)dataControl_->open();
}

void LedgerForm::addRecord() {
    const Status status = dataControl_->addNew();
    if (!status) {
        dataControl_->reportError(status);
        return;
    }
    // Typing goes on in the new record's first box, never in the box or button used last.
    dataControl_->focusFirstTypingBox();
}

void LedgerForm::deleteRecord() {
    Status status = dataControl_->deleteCurrent();
    if (status) {
        status = dataControl_->moveNext();
    }
    if (!status) {
        dataControl_->reportError(status);
    }
}

void LedgerForm::refreshRecords() {
    const Status status = dataControl_->refresh();
    if (!status) {
        dataControl_->reportError(status);
    }
}

void LedgerForm::updateRecord() {
    // The save stores the record even when nothing changed, so the last-modified record is
    // always the one just saved and the form stays on it (or moves to a new record stored).
    Status status = dataControl_->updateRecord();
    if (status) {
        status = dataControl_->setBookmarkToLastModified();
    }
    if (!status) {
        dataControl_->reportError(status);
    }
}

void LedgerForm::closeLedger() {
    hideForm();
}

}  // namespace tally::accounts
