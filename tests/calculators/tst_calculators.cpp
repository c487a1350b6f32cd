// The six calculator forms driven through their real widgets: layout, Add, Clear, Close,
// and opening from an editor with and without the hourglass.
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "calculators/calculator.h"
#include "calculators/calculators.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "forms/navigation.h"
#include "forms/twips.h"
#include "support/testplatform.h"

using tally::calculators::Calculator;
using tally::forms::Form;
using tally::forms::Forms;
using tally::forms::openOwnedForm;

namespace {

// Stands in for frmExpenses / frmIncome: a plain form that opens calculators.
class TestEditor : public Form {
public:
    explicit TestEditor(const QString& name) : Form(name) {
        setDesignGeometry(30, 1230, 9540, 5520);
    }
};

}  // namespace

// The tests share the Forms registry and trace_. init() and cleanup() reset the registry around
// each row, so a calculator kept from one row cannot bring its numbers into the next. Most tests
// call open(), which shows an editor and then the calculator owned by it, and work on the widgets
// found there. Tests that examine the opening itself call editor() and openOwnedForm() separately,
// so that the trace between the two can be checked.
class TestCalculators : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void captions_data();
    void captions();
    void places_data();
    void places();
    void labelPlaces_data();
    void labelPlaces();
    void looks_data();
    void looks();

    void addFunction();
    void addButton_data();
    void addButton();
    void addUsesTheUserLocale();
    void clearThenAdd();
    void closeHidesOnlyAndReopenKeepsNumbers();
    void enterAddsEscCloses_data();
    void enterAddsEscCloses();

    void opening_data();
    void opening();
    void calculatorLiesOverItsEditor();

private:
    Form* editor(const QString& name);
    Calculator* open(const QString& form);
    static void type(QLineEdit* box, const QString& text);

    // What the registry reported since the last clear(), in order, as lines such as "load Form5",
    // "show Form5", "hide Form5" and "pointer frmExpenses 11".
    QStringList trace_;
};

void TestCalculators::init() {
    tally::testsupport::TestPlatform::install();
    // Reset comes before the registrations, so that the forms of an earlier test are gone when the
    // new ones are set up.
    Forms::instance().reset();
    tally::calculators::registerCalculators();
    for (const char* name : {"frmExpenses", "frmIncome"}) {
        // The lambda runs later, when the form is first wanted. It copies the pointer, which stays
        // valid because it points to a string literal.
        Forms::instance().registerForm(QString::fromLatin1(name), [name] {
            return std::make_unique<TestEditor>(QString::fromLatin1(name));
        });
    }
    trace_.clear();
    Forms::instance().setTrace([this](const QString& line) { trace_ << line; });
}

void TestCalculators::cleanup() {
    Forms::instance().reset();
}

// The trace is emptied after the show, so the lines that follow belong to the calculator and not
// to the editor's own opening.
Form* TestCalculators::editor(const QString& name) {
    Form* e = Forms::instance().show(name);
    trace_.clear();
    return e;
}

Calculator* TestCalculators::open(const QString& form) {
    // A plain string comparison: "Form4" to "Form6" sort up to "Form6" and get frmExpenses,
    // "Form7" to "Form9" get frmIncome. It relies on names with a single digit at the end;
    // "Form10" would sort before "Form6" as well.
    const QString ed = form <= QLatin1String("Form6") ? "frmExpenses" : "frmIncome";
    openOwnedForm(editor(ed), form, true);
    auto* c = Forms::instance().find<Calculator>(form);
    Q_ASSERT(c != nullptr);
    return c;
}

// Clearing first matters where a box is filled twice, as in addButton(), since the key clicks
// would otherwise add to the old text. An empty text leaves the box empty.
void TestCalculators::type(QLineEdit* box, const QString& text) {
    box->clear();
    QTest::keyClicks(box, text);
}

// Every caption and control name that the forms show, letter for letter.
void TestCalculators::captions_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("caption");
    // The control names carry no common meaning across the forms: Command1 is Close on Form4 but
    // Add on Form5, and the total's label is Label3, Label6 or Label7. Captions are compared as
    // they stand, spelling, spaces and "&" included, so "&Add" and "Add" are different results.
    const struct {
        const char* form;
        const char* instruction;
        QList<std::pair<const char*, const char*>> controls;
    } forms[] = {
        {"Form4",
         "Fill in the boxes and Tallymoor will add your monthly expenses!",
         {{"Label4", "Week1"},
          {"Label5", "Week2"},
          {"Label6", "Week3"},
          {"Label7", "Week4"},
          {"Label3", "Total"},
          {"Command2", "&Add"},
          {"Command3", "Clear"},
          {"Command1", "&Close"}}},
        {"Form5",
         "Fill in the boxes below and Tallymoor will add your quarterly expenses!",
         {{"Label3", "1rst Month"},
          {"Label4", "2nd Month"},
          {"Label5", "3rd Month"},
          {"Label7", "Total"},
          {"Command1", "&Add"},
          {"Command2", "&Clear"},
          {"Command3", "&Close"}}},
        {"Form6",
         "Fill in the boxes below and Tallymoor will add your Yearly expenses!",
         {{"Label3", "1rst Quarter"},
          {"Label4", "2nd Quarter"},
          {"Label5", "3rd Quarter"},
          {"Label6", "4th Quarter"},
          {"Label7", "Total"},
          {"Command1", "Add"},
          {"Command2", "Clear"},
          {"Command3", "Close"}}},
        {"Form7",
         "Fill in the boxes below and Tallymoor will add your monthly income!",
         {{"Label3", "Week1"},
          {"Label4", "Week2"},
          {"Label5", "Week 3"},
          {"Label6", "Week4"},
          {"Label7", "Total"},
          {"Command1", "Add"},
          {"Command2", "Clear"},
          {"Command3", "Close"}}},
        {"Form8",
         "Fill in the boxes below and Tallymoor will add your quarterly income!",
         {{"Label3", "Month 1"},
          {"Label4", "Month2"},
          {"Label5", "Month 3"},
          {"Label6", "Total"},
          {"Command3", "Add"},
          {"Command2", "Clear"},
          {"Command1", "Close"}}},
        {"Form9",
         "Fill in the boxes below and Tallymoor will add your yearly income.",
         {{"Label3", "1rst Quarter"},
          {"Label4", "2nd Quarter"},
          {"Label5", "3rd Quarter"},
          {"Label6", "4th Quarter"},
          {"Label7", "Total"},
          {"Command3", "Add"},
          {"Command2", "Clear"},
          {"Command1", "Close"}}},
    };
    for (const auto& f : forms) {
        QTest::addRow("%s Label1 is the instruction", f.form)
            << f.form << "Label1" << f.instruction;
        // One row for each control, so that a single wrong caption fails under its own name and
        // the others are still checked.
        for (const auto& [control, caption] : f.controls) {
            QTest::addRow("%s %s reads %s", f.form, control, caption)
                << f.form << control << caption;
        }
    }
}

void TestCalculators::captions() {
    QFETCH(QString, form);
    QFETCH(QString, control);
    QFETCH(QString, caption);
    Calculator* c = open(form);
    QWidget* w = c->findChild<QWidget*>(control);
    QVERIFY2(w != nullptr, qPrintable(control));
    // A control is either a label or a button. Anything else gives a null button below and fails
    // there.
    if (auto* label = qobject_cast<QLabel*>(w)) {
        QCOMPARE(label->text(), caption);
    } else {
        auto* button = qobject_cast<QPushButton*>(w);
        QVERIFY(button != nullptr);
        QCOMPARE(button->text(), caption);
    }
}

// Places in twips: the window on the screen, the controls on the form.
void TestCalculators::places_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("control");  // empty: the window
    QTest::addColumn<QRect>("twips");
    // The QRect merely carries four numbers in twips; no conversion happens until places(). An
    // empty control name is shown as "window" in the row's name.
    auto row = [](const char* form, const char* control, int l, int t, int w, int h) {
        QTest::addRow("%s %s", form, *control ? control : "window")
            << form << control << QRect(l, t, w, h);
    };
    // The figures are left, top, width and height. Window rows are relative to the screen, the
    // others to the form.
    row("Form4", "", 5550, 1245, 3990, 4995);
    row("Form4", "Label1", 240, 120, 3615, 615);
    row("Form4", "Text4", 1800, 2040, 1935, 285);
    row("Form4", "Picture1", 240, 2520, 3615, 1215);
    row("Form4", "Label2", 960, 3840, 2775, 255);
    row("Form4", "Command3", 1440, 4560, 1095, 255);
    row("Form5", "", 5550, 1290, 3990, 4935);
    row("Form5", "Text3", 1800, 1920, 2055, 285);
    row("Form5", "Label2", 1320, 3960, 2535, 255);
    row("Form5", "Command3", 2760, 4440, 1095, 255);
    row("Form6", "", 5535, 1245, 3990, 5010);
    row("Form6", "Text1", 1800, 1080, 1935, 360);
    row("Form6", "Label2", 1320, 4200, 2535, 375);
    row("Form6", "Command1", 360, 4680, 975, 255);
    row("Form6", "Command3", 3000, 4680, 855, 255);
    row("Form7", "", 5520, 1245, 3990, 4950);
    row("Form7", "Text4", 1320, 2280, 2415, 360);
    row("Form7", "Picture1", 360, 2760, 3375, 1095);
    row("Form7", "Label2", 1200, 4080, 2535, 375);
    row("Form8", "", 5520, 1230, 4005, 4965);
    row("Form8", "Text2", 1680, 1440, 1935, 285);
    row("Form8", "Label2", 1440, 3840, 2415, 255);
    // The buttons of Form8 leave equal gaps: 240 + 1215 ends at 1455, 105 before Command2 at 1560,
    // which ends at 2775, 105 before Command1 at 2880. Changing one width or left edge breaks
    // that.
    row("Form8", "Command3", 240, 4560, 1215, 255);
    row("Form8", "Command1", 2880, 4560, 975, 255);
    row("Form9", "", 5520, 1230, 4005, 4965);
    row("Form9", "Label1", 600, 120, 3015, 735);
    row("Form9", "Picture1", 480, 3000, 3255, 855);
    row("Form9", "Command2", 1440, 4560, 1215, 255);

    // The rest of each design, so that every number of the layout is held to.
    row("Form4", "Text1", 1800, 960, 1935, 285);
    // The boxes of Form4 step by 360 from 960 to 2040. Form5 and Form8 step by 480 from 960, and
    // Form6 and Form9 by 480 from 1080, which helps when checking a changed number.
    row("Form4", "Text2", 1800, 1320, 1935, 285);
    row("Form4", "Text3", 1800, 1680, 1935, 285);
    row("Form4", "Command2", 120, 4560, 1095, 255);
    row("Form4", "Command1", 2760, 4560, 1095, 255);
    row("Form5", "Label1", 120, 120, 3735, 615);
    row("Form5", "Text1", 1800, 960, 2055, 285);
    row("Form5", "Text2", 1800, 1440, 2055, 285);
    row("Form5", "Picture1", 240, 2400, 3615, 1335);
    row("Form5", "Command1", 120, 4440, 1095, 255);
    row("Form5", "Command2", 1440, 4440, 1095, 255);
    row("Form6", "Label1", 120, 120, 3855, 615);
    row("Form6", "Text2", 1800, 1560, 1935, 360);
    row("Form6", "Text3", 1800, 2040, 1935, 360);
    row("Form6", "Text4", 1800, 2520, 1935, 360);
    row("Form6", "Command2", 1680, 4680, 1095, 255);
    row("Form7", "Label1", 360, 120, 3255, 615);
    row("Form7", "Text1", 1320, 840, 2415, 360);
    row("Form7", "Text2", 1320, 1320, 2415, 360);
    row("Form7", "Text3", 1320, 1800, 2415, 360);
    row("Form7", "Command1", 240, 4560, 1095, 255);
    row("Form7", "Command2", 1560, 4560, 1095, 255);
    row("Form7", "Command3", 2760, 4560, 1095, 255);
    row("Form8", "Label1", 360, 120, 3375, 615);
    row("Form8", "Text1", 1680, 960, 1935, 285);
    row("Form8", "Text3", 1680, 1920, 1935, 285);
    row("Form8", "Picture1", 240, 2400, 3615, 1335);
    row("Form8", "Command2", 1560, 4560, 1215, 255);
    row("Form9", "Text1", 1800, 1080, 1935, 360);
    row("Form9", "Text2", 1800, 1560, 1935, 360);
    row("Form9", "Text3", 1800, 2040, 1935, 360);
    row("Form9", "Text4", 1800, 2520, 1935, 360);
    row("Form9", "Label2", 1440, 3960, 2415, 255);
    row("Form9", "Command3", 240, 4560, 1095, 255);
    row("Form9", "Command1", 2760, 4560, 1095, 255);
}

void TestCalculators::places() {
    QFETCH(QString, form);
    QFETCH(QString, control);
    QFETCH(QRect, twips);
    Calculator* c = open(form);
    // The rows stay in twips and are converted here, so that no pixel size is written into the
    // table.
    const QRect expected =
        tally::forms::twipsRect(twips.left(), twips.top(), twips.width(), twips.height());
    // The window is compared by pos() and size(). A control is compared by geometry(), which is
    // relative to its parent, so it must sit in a parent whose origin is the form's own.
    if (control.isEmpty()) {
        QCOMPARE(c->pos(), expected.topLeft());
        QCOMPARE(c->size(), expected.size());
        return;
    }
    QWidget* w = c->findChild<QWidget*>(control);
    QVERIFY2(w != nullptr, qPrintable(control));
    QCOMPARE(w->geometry(), expected);
}

// The period labels and the "Total" label: each layout gives their left edges and their lines
// (a period label shares its box's line, the "Total" label the total box's); each ends before
// the box it names begins.
void TestCalculators::labelPlaces_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QPoint>("twips");  // left, top
    QTest::addColumn<QString>("box");   // the box to its right
    // Only left and top are given. The width is left open, and labelPlaces() takes the height from
    // the box named last.
    auto row = [](const char* form, const char* label, int left, int top, const char* box) {
        QTest::addRow("%s %s at %d, %d left of %s", form, label, left, top, box)
            << form << label << QPoint(left, top) << box;
    };
    row("Form4", "Label4", 960, 960, "Text1");
    row("Form4", "Label5", 960, 1320, "Text2");
    row("Form4", "Label6", 960, 1680, "Text3");
    row("Form4", "Label7", 960, 2040, "Text4");
    // The label's left edge is its own number, not derived from the labels above it: here 360
    // against 960 for the weeks.
    row("Form4", "Label3", 360, 3840, "Label2");
    row("Form5", "Label3", 720, 960, "Text1");
    row("Form5", "Label4", 720, 1440, "Text2");
    row("Form5", "Label5", 720, 1920, "Text3");
    row("Form5", "Label7", 600, 3960, "Label2");
    row("Form6", "Label3", 600, 1080, "Text1");
    row("Form6", "Label4", 600, 1560, "Text2");
    row("Form6", "Label5", 600, 2040, "Text3");
    row("Form6", "Label6", 600, 2520, "Text4");
    row("Form6", "Label7", 720, 4200, "Label2");
    // This label starts at 570 and the three below it at 600, so giving them one common left edge
    // would fail this row.
    row("Form7", "Label3", 570, 840, "Text1");
    row("Form7", "Label4", 600, 1320, "Text2");
    row("Form7", "Label5", 600, 1800, "Text3");
    row("Form7", "Label6", 600, 2280, "Text4");
    // The top is stated separately from the box's: this label lies at 4200, while places_data()
    // puts Label2 of Form7 at 4080.
    row("Form7", "Label7", 600, 4200, "Label2");
    row("Form8", "Label3", 720, 960, "Text1");
    row("Form8", "Label4", 720, 1440, "Text2");
    row("Form8", "Label5", 720, 1920, "Text3");
    row("Form8", "Label6", 600, 3840, "Label2");
    row("Form9", "Label3", 480, 1080, "Text1");
    row("Form9", "Label4", 600, 1560, "Text2");
    row("Form9", "Label5", 600, 2040, "Text3");
    row("Form9", "Label6", 600, 2520, "Text4");
    row("Form9", "Label7", 360, 3960, "Label2");
}

void TestCalculators::labelPlaces() {
    QFETCH(QString, form);
    QFETCH(QString, label);
    QFETCH(QPoint, twips);
    QFETCH(QString, box);
    Calculator* c = open(form);
    auto* l = c->findChild<QLabel*>(label);
    QWidget* b = c->findChild<QWidget*>(box);
    QVERIFY(l != nullptr && b != nullptr);
    // The zero width and height are fillers, as only the top left corner of the result is used.
    const QRect expected = tally::forms::twipsRect(twips.x(), twips.y(), 0, 0);
    QCOMPARE(l->pos(), expected.topLeft());
    QCOMPARE(l->height(), b->height());
    QVERIFY(l->width() > 0);
    // QRect::right() is left + width - 1, so a label may touch its box: at x 10 with width 50 it
    // ends at 59, and a box at 60 passes. The comparison assumes that both have the same parent.
    QVERIFY(l->geometry().right() < b->x());
}

// The settings beyond place and caption that set the forms apart.
void TestCalculators::looks_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<QString>("periodLabel");  // the first period label
    QTest::addColumn<QString>("totalLabel");
    QTest::addColumn<QString>("picture");  // Picture1's resource; empty: drawn on the form
    QTest::addColumn<bool>("centred");
    QTest::addColumn<bool>("boxFont");
    QTest::addColumn<bool>("totalFont");
    QTest::addColumn<bool>("labelsRight");
    // The four flags at the end of a row are, in order, centred, boxFont, totalFont and
    // labelsRight.
    QTest::newRow("Form4 four boxes, default fonts")
        << "Form4" << 4 << "Label4"
        << "Label3"
        << ":/pictures/finance.svg" << false << false << false << false;
    QTest::newRow("Form5 three boxes, default fonts")
        << "Form5" << 3 << "Label3"
        << "Label7"
        << ":/pictures/checking.svg" << false << false << false << false;
    QTest::newRow("Form6 centred boxes in the design font, picture on the form")
        << "Form6" << 4 << "Label3"
        << "Label7"
        << "" << true << true << true << false;
    QTest::newRow("Form7 boxes and total in the design font")
        << "Form7" << 4 << "Label3"
        << "Label7"
        << ":/pictures/monthly-income.svg" << false << true << true << false;
    // The flags for the boxes and the total are separate because of this form: its boxes keep the
    // default font while its total uses the design font.
    QTest::newRow("Form8 three boxes, total in the design font")
        << "Form8" << 3 << "Label3"
        << "Label6"
        << ":/pictures/payroll.svg" << false << false << true << false;
    QTest::newRow("Form9 right-aligned labels")
        << "Form9" << 4 << "Label3"
        << "Label7"
        << ":/pictures/yearly-income.svg" << false << true << true << true;
}

void TestCalculators::looks() {
    QFETCH(QString, form);
    QFETCH(int, boxes);
    QFETCH(QString, periodLabel);
    QFETCH(QString, totalLabel);
    QFETCH(QString, picture);
    QFETCH(bool, centred);
    QFETCH(bool, boxFont);
    QFETCH(bool, totalFont);
    QFETCH(bool, labelsRight);
    Calculator* c = open(form);

    QVERIFY(c->windowFlags().testFlag(Qt::FramelessWindowHint));

    // Exactly the boxes named Text1.., empty on load.
    QCOMPARE(c->findChildren<QLineEdit*>().size(), boxes);
    // Together with the count above, finding each name from Text1 up to the expected number proves
    // that there is no further line edit on the form.
    for (int i = 1; i <= boxes; ++i) {
        auto* box = c->findChild<QLineEdit*>(QStringLiteral("Text%1").arg(i));
        QVERIFY(box != nullptr);
        QVERIFY(box->text().isEmpty());
        QCOMPARE(bool(box->alignment() & Qt::AlignHCenter), centred);
        // 9.75 has an exact binary form, so == is reliable here. Where boxFont is false the box
        // may have any other size, which this check does not pin down.
        QCOMPARE(box->font().pointSizeF() == 9.75, boxFont);
    }

    // The total box is a bordered white label that takes no focus and no typing.
    auto* total = c->findChild<QLabel*>(QStringLiteral("Label2"));
    QVERIFY(total != nullptr);
    QVERIFY(qobject_cast<QLineEdit*>(c->findChild<QWidget*>(QStringLiteral("Label2"))) == nullptr);
    QVERIFY(total->text().isEmpty());
    QCOMPARE(total->frameShape(), QFrame::Box);
    // The white in the palette shows only if the label fills its background, so both settings are
    // needed.
    QVERIFY(total->autoFillBackground());
    QCOMPARE(total->palette().color(QPalette::Window), QColor(255, 255, 255));
    QCOMPARE(total->focusPolicy(), Qt::NoFocus);
    QCOMPARE(bool(total->alignment() & Qt::AlignHCenter), centred);
    QCOMPARE(total->font().pointSizeF() == 9.75, totalFont);
    total->setFocus();
    // The keys are sent straight to the label, whether or not it took the focus, and must still
    // leave it empty.
    QTest::keyClicks(total, "123");
    QVERIFY(total->text().isEmpty());

    // Instruction centred; labels in the design font, right-aligned only on Form9.
    auto* instruction = c->findChild<QLabel*>(QStringLiteral("Label1"));
    QVERIFY(instruction->alignment() & Qt::AlignHCenter);
    QCOMPARE(instruction->font().pointSizeF(), 9.75);
    // The first period label stands for the others; their alignment and font are not looked at
    // here.
    for (const QString& name : {periodLabel, totalLabel}) {
        auto* label = c->findChild<QLabel*>(name);
        QVERIFY(label != nullptr);
        QCOMPARE(label->font().pointSizeF(), 9.75);
        QCOMPARE(bool(label->alignment() & Qt::AlignRight), labelsRight);
    }

    auto* pictureBox = c->findChild<tally::forms::PictureBox*>(QStringLiteral("Picture1"));
    // An empty picture marks the form that has no PictureBox. Its image is then checked in the
    // design data, together with the flag that puts it on the form itself.
    if (picture.isEmpty()) {
        QVERIFY(pictureBox == nullptr);
        QCOMPARE(c->design().picture, QStringLiteral(":/pictures/yearly-expenses.svg"));
        QVERIFY(c->design().pictureOnForm);
    } else {
        QVERIFY(pictureBox != nullptr);
        QCOMPARE(pictureBox->picture(), picture);
    }

    // Add, Clear and Close from left to right in one row at the bottom.
    const QList<QPushButton*> row = {c->addButton(), c->clearButton(), c->closeButton()};
    for (qsizetype i = 1; i < row.size(); ++i) {
        QCOMPARE(row[i]->y(), row[0]->y());
        QVERIFY(row[i]->x() > row[i - 1]->x());
    }
}

void TestCalculators::addFunction() {
    using tally::calculators::add;
    // Both the four-number and the three-number call are covered. The sum must be wider than 16
    // bits: four times 32767 is 131068.
    QCOMPARE(add(10, 20, 30, 40), 100);
    QCOMPARE(add(10, 20, 30), 60);
    QCOMPARE(add(32767, 32767, 32767, 32767), 131068);
    QCOMPARE(add(-32768, -32768, -32768, -32768), -131072);
    // The result fits 16 bits, but the running sum reaches 65534 on the way, so the intermediate
    // value must be wide too. In the next line it passes through -32769.
    QCOMPARE(add(32767, 32767, -32768), 32766);
    QCOMPARE(add(-32768, -1, 0, 1), -32768);
}

// Each case first adds 1s so that the total shows an earlier result, then types its boxes.
// A box that does not convert empties the total, so the earlier result is not read as the
// sum of the new numbers, and is selected (the first such box) for typing over; no message.
void TestCalculators::addButton_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("total");
    QTest::addColumn<int>("selected");  // the box selected, -1 when all converted
    QTest::newRow("four boxes 10 20 30 40 show 100")
        << "Form4" << QStringList{"10", "20", "30", "40"} << "100" << -1;
    QTest::newRow("three boxes 10 20 30 show 60")
        << "Form5" << QStringList{"10", "20", "30"} << "60" << -1;
    QTest::newRow("four times 32767 shows 131068 beyond one box")
        << "Form9" << QStringList{"32767", "32767", "32767", "32767"} << "131068" << -1;
    QTest::newRow("four times -32768 shows -131072")
        << "Form6" << QStringList{"-32768", "-32768", "-32768", "-32768"} << "-131072" << -1;
    // Each box is converted by itself: 1.5 gives 2, 2.5 gives 2, and the total is 2 + 2 + 0 + 0.
    QTest::newRow("halves go to even: 1.5 2.5 0 0 show 4")
        << "Form7" << QStringList{"1.5", "2.5", "0", "0"} << "4" << -1;
    QTest::newRow("negative shows a leading minus")
        << "Form6" << QStringList{"-5", "0", "0", "0"} << "-5" << -1;
    // The texts convert to 1000, 2 and 3, which makes 1005.
    QTest::newRow("blanks, sign and grouping are read")
        << "Form8" << QStringList{" 1,000 ", "+2", "  3"} << "1005" << -1;
    QTest::newRow("totals are not grouped")
        << "Form8" << QStringList{"20,000", "20,000", "0"} << "40000" << -1;
    // The index counts from 0, so 1 is Text2.
    QTest::newRow("an empty box empties the total and is selected")
        << "Form4" << QStringList{"10", "", "30", "40"} << "" << 1;
    QTest::newRow("a blank box") << "Form5" << QStringList{"10", "   ", "30"} << "" << 1;
    QTest::newRow("a word") << "Form7" << QStringList{"10", "20", "thirty", "40"} << "" << 2;
    QTest::newRow("40000 past a box's range, in Week1")
        << "Form4" << QStringList{"40000", "1", "1", "1"} << "" << 0;
    QTest::newRow("32768") << "Form9" << QStringList{"1", "1", "1", "32768"} << "" << 3;
    QTest::newRow("-32769") << "Form8" << QStringList{"-32769", "1", "1"} << "" << 0;
    // 32767.5 rounds to 32768, which no longer fits a box, although the text itself starts with
    // the largest number allowed.
    QTest::newRow("a half rounding out of range")
        << "Form6" << QStringList{"32767.5", "0", "0", "0"} << "" << 0;
    QTest::newRow("two boxes that fail: the first is selected")
        << "Form4" << QStringList{"1", "x", "2", "y"} << "" << 1;
}

void TestCalculators::addButton() {
    QFETCH(QString, form);
    QFETCH(QStringList, texts);
    QFETCH(QString, total);
    QFETCH(int, selected);
    auto& platform = tally::testsupport::TestPlatform::install();
    Calculator* c = open(form);
    // Guards the loops below: with fewer texts than boxes, texts[i] would run past the end of the
    // list.
    QCOMPARE(c->boxCount(), texts.size());
    for (int i = 0; i < c->boxCount(); ++i) {
        type(c->box(i), "1");
    }
    QTest::mouseClick(c->addButton(), Qt::LeftButton);
    // A 1 in each box makes the total equal to the number of boxes, so a non-empty result is known
    // to be there before the real texts are typed.
    QCOMPARE(c->totalBox()->text(), QString::number(c->boxCount()));

    for (int i = 0; i < c->boxCount(); ++i) {
        type(c->box(i), texts[i]);
    }
    QTest::mouseClick(c->addButton(), Qt::LeftButton);
    QCOMPARE(c->totalBox()->text(), total);
    QVERIFY(platform.messages.isEmpty());
    if (selected >= 0) {
        // The form's own focusWidget() is asked, which holds even if the window is not the active
        // one.
        QCOMPARE(c->focusWidget(), c->box(selected));
        QCOMPARE(c->box(selected)->selectedText(), texts[selected]);
        // Typing replaces the text that did not convert.
        QTest::keyClicks(c->box(selected), "7");
        // Without the selection the 7 would join the old text, as in "thirty7".
        QCOMPARE(c->box(selected)->text(), QStringLiteral("7"));
    }
}

void TestCalculators::addUsesTheUserLocale() {
    // The default locale is restored before the comparisons, with both totals copied first,
    // because a failed QCOMPARE returns at once and would leave German set for the tests that
    // follow.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Calculator* c = open("Form4");
    const QStringList texts = {"1.234,5", "0,5", "1,5", "-2.000"};
    for (int i = 0; i < 4; ++i) {
        type(c->box(i), texts[i]);
    }
    QTest::mouseClick(c->addButton(), Qt::LeftButton);
    const QString german = c->totalBox()->text();
    type(c->box(1), "1.5");  // not a number under this locale
    QTest::mouseClick(c->addButton(), Qt::LeftButton);
    const QString after = c->totalBox()->text();
    QLocale::setDefault(before);
    // Under German the texts give 1234, 0, 2 and -2000: 1.234,5 and 0,5 are ties that go to the
    // even side, and 1,5 goes up to 2. The sum is -764, shown without grouping.
    QCOMPARE(german, QStringLiteral("-764"));
    QCOMPARE(after, QString());
}

void TestCalculators::clearThenAdd() {
    Calculator* c = open("Form7");
    for (int i = 0; i < 4; ++i) {
        type(c->box(i), QString::number(i + 1));
    }
    QTest::mouseClick(c->addButton(), Qt::LeftButton);
    QCOMPARE(c->totalBox()->text(), QStringLiteral("10"));

    QTest::mouseClick(c->clearButton(), Qt::LeftButton);
    // Clear treats the first box differently: it is left with one blank, while the others become
    // empty. The steps below depend on that blank.
    QCOMPARE(c->box(0)->text(), QStringLiteral(" "));
    for (int i = 1; i < 4; ++i) {
        QCOMPARE(c->box(i)->text(), QString());
    }
    QCOMPARE(c->totalBox()->text(), QString());

    // Text1 holding only its blank does not convert: the total stays empty.
    type(c->box(1), "5");
    type(c->box(2), "5");
    type(c->box(3), "5");
    QTest::mouseClick(c->addButton(), Qt::LeftButton);
    QCOMPARE(c->totalBox()->text(), QString());

    // A number typed beside the blank converts, the blank being ignored.
    c->box(0)->setFocus();
    // The cursor goes behind the blank without selecting it, so the typed 5 gives " 5". Typing
    // over a selection would replace the blank, and the case of a number beside it would not be
    // tested.
    c->box(0)->end(false);
    QTest::keyClicks(c->box(0), "5");
    QCOMPARE(c->box(0)->text(), QStringLiteral(" 5"));
    QTest::mouseClick(c->addButton(), Qt::LeftButton);
    // The blank is skipped, so the four boxes count 5 each and make 20.
    QCOMPARE(c->totalBox()->text(), QStringLiteral("20"));
}

void TestCalculators::closeHidesOnlyAndReopenKeepsNumbers() {
    Form* expenses = editor("frmExpenses");
    openOwnedForm(expenses, "Form5", true);
    auto* c = Forms::instance().find<Calculator>("Form5");
    QVERIFY(c->isVisible());
    // The blanks around the 8 are deliberate test data: Add reads 7 + 8 + 9 = 24, and reopening
    // must bring back the text as typed, not a tidied number.
    const QStringList texts = {"7", " 8 ", "9"};
    for (int i = 0; i < 3; ++i) {
        type(c->box(i), texts[i]);
    }
    QTest::mouseClick(c->addButton(), Qt::LeftButton);
    QCOMPARE(c->totalBox()->text(), QStringLiteral("24"));

    trace_.clear();
    QTest::mouseClick(c->closeButton(), Qt::LeftButton);
    // The whole trace is compared, so closing may cause nothing beyond the hide, neither on the
    // editor nor on another form.
    QCOMPARE(trace_, QStringList{"hide Form5"});
    QVERIFY(!c->isVisible());
    QVERIFY(expenses->isVisible());
    QVERIFY(expenses->isEnabled());
    QCOMPARE(expenses->mousePointer(), 0);

    trace_.clear();
    openOwnedForm(expenses, "Form5", true);
    // There is no "load Form5" line this time, unlike the first opening in opening(): the hidden
    // form is shown again. That is what keeps its boxes and total.
    QCOMPARE(trace_,
             (QStringList{"pointer frmExpenses 11", "show Form5", "pointer frmExpenses 0"}));
    // The same object must come back, so the pointer c taken before the close is still good for
    // the checks below.
    QCOMPARE(Forms::instance().find<Calculator>("Form5"), c);
    QVERIFY(c->isVisible());
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(c->box(i)->text(), texts[i]);
    }
    QCOMPARE(c->totalBox()->text(), QStringLiteral("24"));
}

// Opening from an editor, with or without the hourglass on it during the show.
void TestCalculators::opening_data() {
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("calculator");
    QTest::addColumn<bool>("hourglass");
    // This is the one row that passes false for the hourglass. The open() helper passes true for
    // each form, Form4 included.
    QTest::newRow("Form4 from frmExpenses without the hourglass") << "frmExpenses"
                                                                  << "Form4" << false;
    for (const char* form : {"Form5", "Form6"}) {
        QTest::addRow("%s from frmExpenses with the hourglass", form)
            << "frmExpenses" << form << true;
    }
    for (const char* form : {"Form7", "Form8", "Form9"}) {
        QTest::addRow("%s from frmIncome with the hourglass", form) << "frmIncome" << form << true;
    }
}

void TestCalculators::opening() {
    QFETCH(QString, editor);
    QFETCH(QString, calculator);
    QFETCH(bool, hourglass);

    // The fetched string editor hides the method of that name, hence this->. The call must come
    // before openOwnedForm(), as it shows the owner and empties the trace.
    Form* e = this->editor(editor);
    openOwnedForm(e, calculator, hourglass);
    // With the hourglass the full order is pointer 11, load, show, pointer 0. Loading lies inside
    // the pair, so the pointer is already changed while the form is being built.
    QStringList expected = {"load " + calculator, "show " + calculator};
    if (hourglass) {
        expected.prepend(QStringLiteral("pointer %1 11").arg(editor));
        expected.append(QStringLiteral("pointer %1 0").arg(editor));
    }
    QCOMPARE(trace_, expected);

    auto* c = Forms::instance().find<Calculator>(calculator);
    QVERIFY(c != nullptr);
    QVERIFY(c->isVisible());
    // The owner is recorded by form name, not as a pointer.
    QCOMPARE(c->ownerForm(), editor);
    // The editor stays usable beside the calculator.
    QVERIFY(e->isVisible());
    QVERIFY(e->isEnabled());
    QCOMPARE(e->mousePointer(), 0);
}

void TestCalculators::calculatorLiesOverItsEditor() {
    // Whatever form opens it, the calculator is kept above that form's window.
    Forms::instance().registerForm("frmOther",
                                   [] { return std::make_unique<TestEditor>("frmOther"); });
    // A form that is neither of the two usual editors, so the result cannot come from a fixed
    // pairing of calculators and owners.
    Form* other = editor("frmOther");
    openOwnedForm(other, "Form8", false);
    auto* c = Forms::instance().find<Calculator>("Form8");
    QCOMPARE(c->ownerForm(), QStringLiteral("frmOther"));
    // A widget has no window handle until its native window exists, so this is checked before the
    // handle is used for its transient parent.
    QVERIFY(c->windowHandle() != nullptr);
    QCOMPARE(c->windowHandle()->transientParent(), other->windowHandle());

    // No editor: the calculator still opens.
    openOwnedForm(nullptr, "Form4", true);
    // With a null owner there is no form whose pointer could change, and the calculator must show
    // all the same.
    QVERIFY(Forms::instance().find<Calculator>("Form4")->isVisible());
    // An unknown name opens nothing and leaves the editor's pointer alone.
    openOwnedForm(other, "Form10", true);
    // Form10 is not among the forms registered here. Only the state after the call is compared:
    // the pointer must not be left at 11.
    QCOMPARE(other->mousePointer(), 0);
}

// Enter in a box presses Add, Enter on a focused button presses that button, Esc presses
// Close; each does exactly what the click does.
void TestCalculators::enterAddsEscCloses_data() {
    QTest::addColumn<QString>("form");
    // The key is kept as an int column and cast back to Qt::Key when it is sent.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("focus");  // "box" or "clear"
    QTest::addColumn<QString>("total");
    QTest::addColumn<bool>("visible");
    QTest::newRow("Enter in a box adds") << "Form4" << int(Qt::Key_Return) << "box"
                                         << "100" << true;
    QTest::newRow("the keypad's Enter adds") << "Form8" << int(Qt::Key_Enter) << "box"
                                             << "60" << true;
    QTest::newRow("Enter on Clear clears") << "Form7" << int(Qt::Key_Return) << "clear"
                                           << "" << true;
    // The total is empty because Add never ran: Esc must close without adding first.
    QTest::newRow("Esc closes, the boxes kept") << "Form9" << int(Qt::Key_Escape) << "box"
                                                << "" << false;
}

void TestCalculators::enterAddsEscCloses() {
    QFETCH(QString, form);
    QFETCH(int, key);
    QFETCH(QString, focus);
    QFETCH(QString, total);
    QFETCH(bool, visible);
    Calculator* c = open(form);
    for (int i = 0; i < c->boxCount(); ++i) {
        // The boxes get 10, 20, 30 and so on, which makes 100 for four boxes and 60 for three, the
        // totals in the rows.
        type(c->box(i), QString::number((i + 1) * 10));
    }
    // The cast gives both branches of the conditional a common type, since a button and a line
    // edit pointer do not convert to each other.
    QWidget* target =
        focus == QLatin1String("clear") ? static_cast<QWidget*>(c->clearButton()) : c->box(1);
    target->setFocus();
    trace_.clear();
    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(c->totalBox()->text(), total);
    QCOMPARE(c->isVisible(), visible);
    // The second box is read because Clear leaves it truly empty; the first would hold a blank.
    // After Add or Esc it must still have its 20.
    QCOMPARE(c->box(1)->text(), focus == QLatin1String("clear") ? QString() : QStringLiteral("20"));
    // Adding and clearing leave no line in the trace, so an entry can come only from the form
    // being hidden, and it must be the single one.
    QCOMPARE(trace_, visible ? QStringList{} : QStringList{QStringLiteral("hide ") + form});
}

// The tests create real widgets, so the main function has to set up a QApplication.
QTEST_MAIN(TestCalculators)
#include "tst_calculators.moc"
