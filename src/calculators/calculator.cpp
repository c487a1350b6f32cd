/*
 * Builds one totals form from a CalculatorDesign and runs its three buttons. The constructor sets
 * up the window, then build() creates the controls and fills boxes_ in row order; the tab chain is
 * made after that, since it needs the finished boxes and buttons. Add reads the boxes through
 * parseAmount(), sums them with add() and writes the total label, which Clear empties again. The
 * design is held by reference, so it must outlive the form.
 */
#include "calculators/calculator.h"

#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>

#include "calculators/amount.h"
#include "forms/controls.h"
#include "forms/keys.h"
#include "forms/twips.h"

namespace tally::calculators {

using forms::Label;
using forms::TextBox;

std::int32_t add(std::int16_t a, std::int16_t b, std::int16_t c) {
    // Widened before the first addition: three boxes of 32767 make 98301, which 16 bits cannot
    // hold.
    std::int32_t sum = a;
    sum += b;
    sum += c;
    return sum;
}

std::int32_t add(std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t d) {
    // Three arguments pick the other overload, so this does not call itself.
    std::int32_t sum = add(a, b, c);
    sum += d;
    return sum;
}

namespace {

QFont designFont() {
    return forms::designFont(kDesignFace, kDesignPoints);
}

Label* namingLabel(QWidget* parent, const QString& name, const QString& caption, int left, int top,
                   int right, int height, bool alignRight) {
    // `right` is the left edge of the box being named, not the label's own. In Form4 a period
    // label gets 1800 - 60 - 960 = 780 twips.
    auto* label =
        forms::place(new Label, parent, name, left, top, right - kLabelGap - left, height);
    label->setCaption(caption);
    label->setFont(designFont());
    label->setTransparent();
    // Alignment codes as used here: 0 left, 1 right, 2 centred.
    label->setDesignAlignment(alignRight ? 1 : 0);
    return label;
}

}  // namespace

Calculator::Calculator(const CalculatorDesign& design, QWidget* parent)
    : forms::Form(design.form, parent), design_(design) {
    setNoTitleBar();
    setWindowTitle(design.title);
    forms::setHelpSection(this, QStringLiteral("calculators"));
    setDesignGeometry(design.window);
    build();
    // Tab: the boxes, then Add, Clear and Close. Enter adds, Esc closes.
    QList<QWidget*> tabOrder(boxes_.begin(), boxes_.end());
    tabOrder << add_ << clear_ << close_;
    forms::setTabChain(tabOrder);
    forms::installFormKeys(
        this, {.enter = [this] { addClicked(); }, .escape = [this] { closeClicked(); }});
}

Calculator::~Calculator() = default;

void Calculator::build() {
    const CalculatorDesign& d = design_;

    auto* instruction = forms::place(new Label, this, QStringLiteral("Label1"), d.instructionPlace);
    instruction->setCaption(d.instruction);
    instruction->setFont(designFont());
    instruction->setWordWrap(true);
    instruction->setTransparent();
    instruction->setDesignAlignment(2);

    for (qsizetype i = 0; i < d.rows.size(); ++i) {
        const PeriodRow& row = d.rows[i];
        // A period label has no top of its own: it shares its box's line, text centred on it.
        Label* label = namingLabel(this, row.label, row.caption, row.labelLeft, row.top, d.boxLeft,
                                   d.boxHeight, d.labelsRight);
        // Only the vertical bits are replaced. The horizontal ones come from namingLabel(), so
        // this must follow that call.
        label->setAlignment((label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);

        // Names count from 1 while boxes_ counts from 0: `Text1` is boxes_[0].
        auto* box = forms::place(new TextBox, this, QStringLiteral("Text%1").arg(i + 1), d.boxLeft,
                                 row.top, d.boxWidth, d.boxHeight);
        if (d.boxesDesignFont) {
            box->setFont(designFont());
        }
        box->setDesignAlignment(d.boxesCentred ? 2 : 0);
        forms::nameBox(label, box, row.caption);
        boxes_.append(box);
    }

    const TwipsRect& tp = d.totalBox;
    // The label takes the total box's height and ends 60 twips before its left edge, but has a top
    // of its own.
    namingLabel(this, d.totalLabel, QStringLiteral("Total"), d.totalLabelLeft, d.totalLabelTop,
                tp.left, tp.height, d.labelsRight);

    total_ = forms::place(new Label, this, QStringLiteral("Label2"), tp);
    total_->setBackColor(forms::rgb(255, 255, 255));
    total_->setBorderSingle(true);
    total_->setForeColor(Qt::black);
    if (d.totalDesignFont) {
        total_->setFont(designFont());
    }
    total_->setDesignAlignment(d.boxesCentred ? 2 : 0);
    // As with the period labels, this keeps the horizontal bits, so it has to come after
    // setDesignAlignment().
    total_->setAlignment((total_->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    // A label takes no keyboard focus and no typing; the total only ever comes from Add.
    total_->setFocusPolicy(Qt::NoFocus);
    total_->setTextInteractionFlags(Qt::NoTextInteraction);

    if (d.pictureOnForm) {
        // Owned by the form as its QObject parent. In the other branch background_ stays null, and
        // paintEvent() then draws no picture.
        background_ = new QSvgRenderer(d.picture, this);
    } else {
        auto* picture =
            forms::place(new forms::PictureBox, this, QStringLiteral("Picture1"), d.picturePlace);
        picture->setPicture(d.picture);
    }

    auto button = [this, &d](const CommandDesign& c) {
        auto* b = forms::place(new QPushButton, this, c.name, c.left, d.buttonTop, c.width,
                               d.buttonHeight);
        b->setText(c.caption);
        forms::nameButton(b);
        return b;
    };
    add_ = button(d.add);
    clear_ = button(d.clear);
    close_ = button(d.close);
    connect(add_, &QPushButton::clicked, this, &Calculator::addClicked);
    connect(clear_, &QPushButton::clicked, this, &Calculator::clearClicked);
    connect(close_, &QPushButton::clicked, this, &Calculator::closeClicked);
}

TextBox* Calculator::box(int index) const {
    return index >= 0 && index < boxes_.size() ? boxes_[index] : nullptr;
}

void Calculator::addClicked() {
    // Four slots, so a design may have at most four rows.
    std::int16_t v[4] = {0, 0, 0, 0};
    for (qsizetype i = 0; i < boxes_.size(); ++i) {
        // Boxes are read in order and the first failure returns, so later boxes are not looked at.
        const Result<std::int16_t> r = parseAmount(boxes_[i]->text());
        if (!r) {
            // No message box: the total goes blank, so that an earlier total is never read as
            // the sum of these numbers, and the box to mend is selected for typing over.
            total_->setCaption(QString());
            boxes_[i]->setFocus(Qt::OtherFocusReason);
            boxes_[i]->selectAll();
            return;
        }
        v[i] = *r;
    }
    // With three boxes v[3] is not passed. QString::number() writes plain digits without grouping:
    // 98301, not 98,301.
    const std::int32_t sum =
        boxes_.size() == 3 ? add(v[0], v[1], v[2]) : add(v[0], v[1], v[2], v[3]);
    total_->setCaption(QString::number(sum));
}

void Calculator::clearClicked() {
    // parseAmount() fails on blank-only text, so Add pressed straight after Clear leaves the total
    // empty and selects `Text1`. front() needs at least one box.
    boxes_.front()->setText(QStringLiteral(" "));
    for (qsizetype i = 1; i < boxes_.size(); ++i) {
        boxes_[i]->setText(QString());
    }
    total_->setCaption(QString());
}

void Calculator::closeClicked() {
    hideForm();
}

void Calculator::paintEvent(QPaintEvent* event) {
    // The base class paints first and the picture goes over it, stretched to the whole form. Child
    // controls are painted after their parent and so stay on top.
    forms::Form::paintEvent(event);
    if (background_ != nullptr && background_->isValid()) {
        QPainter p(this);
        background_->render(&p, QRectF(rect()));
    }
}

}  // namespace tally::calculators
