// What a screen reader learns of every form of the program through Qt's accessibility
// interface: a name for every control, the right one for its kind, and every window named.
#include <QAbstractItemView>
#include <QAccessible>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include "binding/datacontrol.h"
#include "forms/controls.h"
#include "programfixture.h"

using programtest::Form;

namespace {

QString spoken(QWidget* w, QAccessible::Text what = QAccessible::Name) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface != nullptr ? iface->text(what) : QStringLiteral("<no interface>");
}

// A caption as it should be spoken: no access key marker, no blanks at its ends.
QString withoutAccessKey(QString caption) {
    return caption.remove(QLatin1Char('&')).trimmed();
}

QString describe(const QWidget* w) {
    return QStringLiteral("%1 (%2)").arg(w->objectName(),
                                         QString::fromLatin1(w->metaObject()->className()));
}

}  // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private:
    programtest::ProgramFixture f_;

    // The name every kind of control must carry; empty when `w` is no control of its own
    // (layout containers, decorative pictures and shapes, empty labels).
    QString expectedName(Form* form, QWidget* w) {
        if (auto* arrow = qobject_cast<QToolButton*>(w)) {
            const QString n = arrow->objectName();
            if (n.endsWith(QLatin1String("_first")))
                return QStringLiteral("First record");
            if (n.endsWith(QLatin1String("_prev")))
                return QStringLiteral("Previous record");
            if (n.endsWith(QLatin1String("_next")))
                return QStringLiteral("Next record");
            if (n.endsWith(QLatin1String("_last")))
                return QStringLiteral("Last record");
            return QStringLiteral("<unknown arrow>");
        }
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (qobject_cast<QAbstractItemView*>(b->parentWidget()) != nullptr) {
                return QStringLiteral("Record selectors");  // the grid's corner
            }
            if (!b->text().isEmpty()) {
                return withoutAccessKey(b->text());
            }
            if (form->objectName() == QLatin1String("Form1")) {
                // A toolbar button: its hover caption, Label<n> of SSCommand<n> as the main
                // window pairs them.
                const int n = b->objectName().mid(QStringLiteral("SSCommand").size()).toInt();
                return f_.main()->captionOf(n)->text();
            }
            // The chooser's buttons carry no caption: their frames name them.
            auto* frame = qobject_cast<QGroupBox*>(b->parentWidget());
            return frame != nullptr ? frame->title() : QStringLiteral("<caption-less button>");
        }
        if (auto* box = qobject_cast<QLineEdit*>(w)) {
            // The label beside it, which is its buddy, without the colon.
            for (QLabel* label : form->findChildren<QLabel*>()) {
                if (label->buddy() == box) {
                    QString name = label->text();
                    if (name.endsWith(QLatin1Char(':'))) {
                        name.chop(1);
                    }
                    return name;
                }
            }
            return QStringLiteral("<box without a buddy label>");
        }
        if (qobject_cast<QTextEdit*>(w) != nullptr) {
            return QStringLiteral("Notes");
        }
        if (auto* header = qobject_cast<QHeaderView*>(w)) {
            return header->orientation() == Qt::Horizontal ? QStringLiteral("Column headers")
                                                           : QStringLiteral("Record selectors");
        }
        if (qobject_cast<QAbstractItemView*>(w) != nullptr) {
            return tally::data::tableForForm(form->objectName())->gridCaption;
        }
        if (auto* frame = qobject_cast<QGroupBox*>(w)) {
            return frame->title();
        }
        if (auto* panel = qobject_cast<tally::forms::SSPanel*>(w)) {
            return panel->caption();
        }
        if (qobject_cast<tally::data::DataControl*>(w) != nullptr) {
            return QStringLiteral("Record navigation");
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
            return label->text();
        }
        return {};
    }

private Q_SLOTS:
    void init() { f_.init(); }
    void cleanup() { f_.cleanup(); }

    // Every control of every form, as a screen reader is told of it.
    void everyControlIsNamed_data() {
        QTest::addColumn<QString>("form");
        for (const QString& form : programtest::allForms()) {
            QTest::newRow(qPrintable(form)) << form;
        }
    }
    void everyControlIsNamed() {
        QFETCH(QString, form);
        Form* w = f_.open(form);
        QVERIFY(w != nullptr);
        int checked = 0;
        for (QWidget* control : w->findChildren<QWidget*>()) {
            if (!control->isVisibleTo(w)) {
                continue;
            }
            // A control is never spoken of as a window, whenever its interface was made.
            const QAccessible::Role role = QAccessible::queryAccessibleInterface(control)->role();
            QVERIFY2(role != QAccessible::Window && role != QAccessible::Dialog,
                     qPrintable(describe(control)));
            if (qobject_cast<QLineEdit*>(control) != nullptr) {
                QCOMPARE(role, QAccessible::EditableText);
            }
            const QString expected = expectedName(w, control);
            if (expected.isEmpty()) {
                continue;
            }
            ++checked;
            QVERIFY2(!spoken(control).isEmpty(), qPrintable(describe(control)));
            QCOMPARE(spoken(control), expected);
        }
        QVERIFY(checked > 0);
    }

    // Module windows are named by their title label (calculators by period and editor),
    // though no title bar shows it; the main window by its caption, the About box as such.
    // Each is a window to a screen reader (a "frame", not a "filler"), the About box a dialog.
    void windowsAreNamed_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("title");
        const char* rows[][2] = {
            {"Form1", "Tallymoor v3.12"},
            {"Form2", "About Tallymoor"},
            {"frmVendors", "Vendors"},
            {"frmCustomer", "Customers"},
            {"frmEmployee", "Employees"},
            {"frmInvent", "Inventory"},
            {"frmcontacts", "Contacts"},
            {"frmProspect", "Sales Prospects"},
            {"frmAppoint", "Appointments"},
            {"frmSales", "Sales Record"},
            {"frmIncome", "Income"},
            {"frmExpenses", "Expenses"},
            {"Form3", "Account Manager!"},
            {"frmchecking", "Checking Account Manager!"},
            {"frmpayroll", "Payroll Manager!"},
            {"frmloans", "Loan Manager!"},
            {"frminvest", "Investments Manager!"},
            {"Form4", "Monthly Expenses"},
            {"Form5", "Quarterly Expenses"},
            {"Form6", "Yearly Expenses"},
            {"Form7", "Monthly Income"},
            {"Form8", "Quarterly Income"},
            {"Form9", "Yearly Income"},
        };
        for (const auto& row : rows) {
            QTest::newRow(row[0]) << row[0] << row[1];
        }
    }
    void windowsAreNamed() {
        QFETCH(QString, form);
        QFETCH(QString, title);
        Form* w = f_.open(form);
        QVERIFY(w != nullptr);
        QCOMPARE(w->windowTitle(), title);
        QCOMPARE(spoken(w), title);
        QCOMPARE(QAccessible::queryAccessibleInterface(w)->role(),
                 form == QLatin1String("Form2") ? QAccessible::Dialog : QAccessible::Window);
        if (form != QLatin1String("Form1")) {
            QVERIFY(w->windowFlags().testFlag(Qt::FramelessWindowHint));
        }
    }

    // The drop shadows and decorative pictures are unnamed graphics: a shadow inside one of
    // the chooser's frames is not spoken with the frame's caption, as its button is.
    void decorationsAreUnnamedGraphics_data() {
        QTest::addColumn<QString>("form");
        for (const char* form : {"Form3", "frmVendors", "frmloans", "Form9", "Form2"}) {
            QTest::newRow(form) << form;
        }
    }
    void decorationsAreUnnamedGraphics() {
        QFETCH(QString, form);
        Form* w = f_.open(form);
        QVERIFY(w != nullptr);
        QList<QWidget*> decorations;
        for (auto* s : w->findChildren<tally::forms::Shape*>()) {
            decorations << s;
        }
        for (auto* p : w->findChildren<tally::forms::PictureBox*>()) {
            decorations << p;
        }
        if (form == QLatin1String("Form3")) {
            QCOMPARE(w->findChildren<tally::forms::Shape*>().size(), 12);
        }
        for (QWidget* d : decorations) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(d);
            QVERIFY2(iface != nullptr, qPrintable(describe(d)));
            QCOMPARE(iface->role(), QAccessible::Graphic);
            QVERIFY2(iface->text(QAccessible::Name).isEmpty(), qPrintable(describe(d)));
        }
    }

    // Captions are spoken without their access key and without the blank after "&Delete "
    // on the Vendors editor; a screen reader never hears an "&".
    void captionsAreSpokenWithoutTheAccessKey() {
        Form* w = f_.open(QStringLiteral("frmVendors"));
        QVERIFY(w != nullptr);
        QCOMPARE(spoken(w->findChild<QWidget*>(QStringLiteral("cmdDelete"))),
                 QStringLiteral("Delete"));
        QCOMPARE(spoken(w->findChild<QWidget*>(QStringLiteral("cmdRefresh"))),
                 QStringLiteral("Open Text"));
        QCOMPARE(spoken(w->findChild<QWidget*>(QStringLiteral("txtFields_5"))),
                 QStringLiteral("PHONE"));
        QCOMPARE(spoken(w->findChild<QWidget*>(QStringLiteral("Data1_caption"))),
                 QStringLiteral("Record: 1"));
    }

    // The arrows keep their look and say in their tooltips which key does the same.
    void arrowsNameTheirKeys() {
        Form* w = f_.open(QStringLiteral("frmchecking"));
        QVERIFY(w != nullptr);
        const char* tips[][2] = {{"Data1_first", "First record (Ctrl+Home)"},
                                 {"Data1_prev", "Previous record (Ctrl+Page Up)"},
                                 {"Data1_next", "Next record (Ctrl+Page Down)"},
                                 {"Data1_last", "Last record (Ctrl+End)"}};
        for (const auto& tip : tips) {
            auto* arrow = w->findChild<QToolButton*>(QLatin1String(tip[0]));
            QVERIFY(arrow != nullptr);
            QCOMPARE(arrow->toolTip(), QLatin1String(tip[1]));
            QCOMPARE(spoken(arrow, QAccessible::Description), QLatin1String(tip[1]));
            QVERIFY(!arrow->icon().isNull());
            QVERIFY(arrow->text().isEmpty());
        }
    }

    // A ledger's grid: its caption names it, its column headers the fields, its record
    // selectors the record and which one is current.
    void gridColumnsAndRecordSelectorsAreNamed() {
        Form* w = f_.open(QStringLiteral("frmloans"), 3);
        QVERIFY(w != nullptr);
        auto* view = w->findChild<QAbstractItemView*>(QStringLiteral("DBGrid1View"));
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(view);
        QCOMPARE(grid->role(), QAccessible::Table);
        QCOMPARE(grid->text(QAccessible::Name), QStringLiteral("Loans"));
        QStringList columns;
        QStringList rows;
        for (int i = 0; i < grid->childCount(); ++i) {
            QAccessibleInterface* cell = grid->child(i);
            if (cell->role() == QAccessible::ColumnHeader) {
                columns << cell->text(QAccessible::Name);
            } else if (cell->role() == QAccessible::RowHeader) {
                rows << cell->text(QAccessible::Name);
            }
        }
        const QStringList fields = {"NUMBER",     "DATE",       "ACCT_#",    "PAYEE",
                                    "BEGINNIG_B", "PAYMENT_AM", "ENDING_BAL"};
        QCOMPARE(columns, fields);
        const QStringList selectors = {"Record 1, current", "Record 2", "Record 3", "New record"};
        QCOMPARE(rows, selectors);
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
