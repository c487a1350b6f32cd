// The ten record editors over a fixture data folder: their make-up, the bound fields and
// entry limits, browsing and editing by moving, Add, Delete and Close.
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <memory>

#include "binding/datacontrol.h"
#include "binding/events.h"
#include "data/catalogue.h"
#include "data/recordset.h"
#include "forms/commondialog.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "forms/twips.h"
#include "records/designs.h"
#include "records/recordeditor.h"
#include "support/datafolder.h"
#include "support/dataforms.h"
#include "support/failingenv.h"
#include "support/testplatform.h"

using tally::forms::Forms;
using tally::records::RecordEditor;
using tally::testsupport::DataFolder;
using tally::testsupport::retype;
using tally::testsupport::TestPlatform;

namespace {

// Drives the record editors through their own widgets over a fixture folder, then checks the form,
// the stored records, the message boxes and the trace of form events. Before each test, init
// installs the test platform, makes a new folder and opens the data forms; a test that needs a
// table from the start creates it before launching, because the editor opens its table as it
// loads. Buttons are clicked by object name, and what was stored is read back through DataFolder
// rather than from the form. Forms keeps a closed editor loaded, so cleanup resets it before the
// folder goes.
QRect twips(int l, int t, int w, int h) {
    return tally::forms::twipsRect(l, t, w, h);
}

}  // namespace

// A control of a design and where it lies, in twips.
struct Spot {
    // An object name to look up below the editor, or the form's own name, which stands for the
    // window itself.
    QString name;
    tally::forms::TwipsRect place;
};
using Spots = QList<Spot>;
// Lets Qt Test carry the list as a column of a data table, through addColumn and QFETCH.
Q_DECLARE_METATYPE(Spots)

class TestEditors : public QObject {
    Q_OBJECT

private:
    // Made anew by init and released by cleanup once the forms are gone.
    std::unique_ptr<DataFolder> folder_;
    // Refers to the object that install() returns and is not deleted here. Its messages list is
    // how the tests see which boxes were put up.
    TestPlatform* platform_ = nullptr;
    // Filled by the callback that init sets, with lines such as "hide frmVendors" or "pointer
    // frmExpenses 11". Tests clear it just before the step they want to watch.
    QStringList trace_;
    tally::testsupport::FailingEnv disk_;  // a form's table whose writes fail

    // The launch protocol as the main window runs it: show the editor, disable Form1.
    RecordEditor* launch(const QString& form) {
        // The cast gives null when the name does not lead to a record editor, so tests check the
        // result before using it where that matters. Form1 is disabled only after the editor is
        // shown, and closeOrder later expects it to be enabled again.
        auto* editor = qobject_cast<RecordEditor*>(Forms::instance().show(form));
        if (auto* main = Forms::instance().find(QStringLiteral("Form1"))) {
            main->setFormEnabled(false);
        }
        return editor;
    }
    // Looking for QAbstractButton covers the command buttons and the Data1_ move buttons alike. A
    // missing button is recorded as a failure with its name, but the check returns from this
    // helper only, so the calling test runs on.
    static void click(RecordEditor* e, const QString& name) {
        auto* b = e->findChild<QAbstractButton*>(name);
        QVERIFY2(b != nullptr, qPrintable(name));
        QTest::mouseClick(b, Qt::LeftButton);
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and again for each row of its data, so no row
    // sees the tables, forms or messages of the one before it.
    void init() {
        platform_ = &TestPlatform::install();
        folder_ = std::make_unique<DataFolder>();
        QVERIFY(folder_->isValid());
        tally::testsupport::openDataForms();
        // Cleared after the data forms are opened, so nothing logged on the way there counts as
        // part of the test.
        trace_.clear();
        Forms::instance().setTrace([this](const QString& line) { trace_ << line; });
    }
    // The forms work on tables in the folder, so they are reset first and the folder is released
    // after them.
    void cleanup() {
        Forms::instance().reset();
        folder_.reset();
    }

    // Each editor opens on its own table with the catalogue's fields, and its design lies
    // as the common make-up says: fields left, button row under them, notes under the
    // row, Data1 along the bottom, the right half top to bottom title, picture, key, Close.
    void makeUp_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("titleName");
        QTest::addColumn<QString>("titleCaption");
        QTest::addColumn<QString>("keyName");
        QTest::addColumn<QString>("deleteCaption");
        QTest::addColumn<QString>("openCaption");
        QTest::addColumn<QString>("saveCaption");
        // The print and close buttons are looked up by name per row because the names do not tell
        // their roles: cmdClose prints on nine forms, while on frmcontacts Command1 prints and
        // cmdClose closes.
        QTest::addColumn<QString>("printName");
        QTest::addColumn<QString>("printCaption");
        QTest::addColumn<QString>("closeName");
        QTest::addColumn<QString>("closeCaption");
        // The size of the pane's own font. The size of typed text is derived from it in makeUp,
        // since the two differ on frmEmployee.
        QTest::addColumn<double>("notesPoints");
        QTest::addColumn<QString>("picture");
        // Field names in index order. Both the number of boxes and the label texts follow from
        // them: NAME at index 0 must give lblLabels_0 the caption "NAME:".
        QTest::addColumn<QStringList>("fields");

        // Captions are compared character by character, with the & that marks the shortcut key, so
        // the blank after "&Delete " is part of what is checked here.
        QTest::newRow("frmVendors: delete caption with trailing blank")
            << "frmVendors"
            << "Label1"
            << "Vendors"
            << "Label2"
            << "&Delete "
            << "&Open Text"
            << "&Save Text"
            << "cmdClose"
            << "&Print Text"
            << "Command1"
            << "&Close" << 12.0 << "vendors.svg"
            << QStringList{"NAME", "ADDRESS", "CITY", "STATE", "ZIP", "PHONE"};
        QTest::newRow("frmCustomer")
            << "frmCustomer"
            << "Label1"
            << "Customers"
            << "Label2"
            << "&Delete"
            << "&Open Text"
            << "&Save Text"
            << "cmdClose"
            << "&Print Text"
            << "Command1"
            << "&Close" << 12.0 << "customers.svg"
            << QStringList{"NAME", "ADDRESS", "CITY", "STATE", "ZIP", "PHONE", "FAX"};
        // The two labels swap names on this form: Label2 holds the title and Label1 the key. The
        // test reaches them by these names and then compares them with titleLabel() and
        // keyLabel().
        QTest::newRow("frmEmployee: title Label2, key Label1, &Print, Close, 9.75 pt notes")
            << "frmEmployee"
            << "Label2"
            << "Employees"
            << "Label1"
            << "&Delete"
            << "&Open Text"
            << "&Save Text"
            << "cmdClose"
            << "&Print"
            << "Command1"
            << "Close" << 9.75 << "employees.svg"
            << QStringList{"NAME",  "SOCIAL_SEC", "POSITION",   "ADDRESS", "CITY",
                           "STATE", "ZIP",        "SENIORITY_", "PHONE"};
        QTest::newRow("frmInvent")
            << "frmInvent"
            << "Label1"
            << "Inventory"
            << "Label2"
            << "&Delete"
            << "&Open Text"
            << "&Save Text"
            << "cmdClose"
            << "&Print Text"
            << "Command1"
            << "&Close" << 12.0 << "inventory.svg"
            << QStringList{"ITEM", "SERIAL_NUM", "VALUE", "DATE_PURCH", "VENDOR", "RECIEPT_NU"};
        QTest::newRow("frmcontacts: Command1 prints, cmdClose closes")
            << "frmcontacts"
            << "Label1"
            << "Contacts"
            << "Label2"
            << "&Delete"
            << "&Open Text"
            << "&Save Text"
            << "Command1"
            << "&Print Text"
            << "cmdClose"
            << "&Close" << 12.0 << "contacts.svg"
            << QStringList{"NAME", "ADDRESS", "CITY", "STATE", "ZIP", "PHONE"};
        QTest::newRow("frmProspect: NAME_")
            << "frmProspect"
            << "Label1"
            << "Sales Prospects"
            << "Label2"
            << "&Delete"
            << "&Open Text"
            << "&Save Text"
            << "cmdClose"
            << "&Print Text"
            << "Command1"
            << "&Close" << 12.0 << "sales-leads.svg"
            << QStringList{"NAME_", "ADDRESS", "CITY", "STATE", "ZIP", "PRODUCT"};
        QTest::newRow("frmAppoint") << "frmAppoint"
                                    << "Label1"
                                    << "Appointments"
                                    << "Label2"
                                    << "&Delete"
                                    << "&Open Text"
                                    << "&Save Text"
                                    << "cmdClose"
                                    << "&Print Text"
                                    << "Command1"
                                    << "&Close" << 12.0 << "appointments.svg"
                                    << QStringList{"NAME", "COMPANY", "DATE", "TIME"};
        QTest::newRow("frmSales: &OpenText")
            << "frmSales"
            << "Label1"
            << "Sales Record"
            << "Label2"
            << "&Delete"
            << "&OpenText"
            << "&Save Text"
            << "cmdClose"
            << "&Print Text"
            << "Command1"
            << "&Close" << 12.0 << "sales.svg" << QStringList{"PRODUCT", "UNITS", "DATE", "TOTAL"};
        QTest::newRow("frmIncome") << "frmIncome"
                                   << "Label1"
                                   << "Income"
                                   << "Label2"
                                   << "&Delete"
                                   << "&Open Text"
                                   << "&Save Text"
                                   << "cmdClose"
                                   << "&Print Text"
                                   << "Command1"
                                   << "&Close" << 12.0 << "finance.svg"
                                   << QStringList{"AMOUNT", "FROM", "FOR", "DATE", "NOTES"};
        QTest::newRow("frmExpenses: &Save on Zeft")
            << "frmExpenses"
            << "Label1"
            << "Expenses"
            << "Label2"
            << "&Delete"
            << "&Open Text"
            << "&Save"
            << "cmdClose"
            << "&Print Text"
            << "Command1"
            << "&Close" << 12.0 << "finance.svg"
            << QStringList{"AMOUNT", "TO", "FOR", "DATE", "NOTES"};
    }
    // Takes one form from its window down to the layout rules shared by the ten, using the
    // catalogue for the table and entry limits, and the row for the names and captions that differ
    // between forms.
    void makeUp() {
        QFETCH(QString, form);
        QFETCH(QString, titleName);
        QFETCH(QString, titleCaption);
        QFETCH(QString, keyName);
        QFETCH(QString, deleteCaption);
        QFETCH(QString, openCaption);
        QFETCH(QString, saveCaption);
        QFETCH(QString, printName);
        QFETCH(QString, printCaption);
        QFETCH(QString, closeName);
        QFETCH(QString, closeCaption);
        QFETCH(double, notesPoints);
        QFETCH(QString, picture);
        QFETCH(QStringList, fields);

        // Tables for the editors with two records each. Field 0 of record n holds the table's name
        // and n, as in "Vendors 1", and the other fields of the first record are empty, as the
        // checks below expect.
        QVERIFY(folder_->createEditorTables(2));
        const tally::data::FormTable* table = tally::data::tableForForm(form);
        QVERIFY(table != nullptr);
        RecordEditor* e = launch(form);
        QVERIFY(e != nullptr);
        QVERIFY(e->isVisible());
        QVERIFY(e->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(e->ownerForm(), QStringLiteral("Form1"));
        QVERIFY(platform_->messages.isEmpty());

        // Its own table, first record current.
        QCOMPARE(e->dataControl()->recordSource, table->table);
        QCOMPARE(e->dataControl()->caption(), QStringLiteral("Record: 1"));
        // The text of field 0 in the first record. It must show up twice, in the first text box
        // and in the key label bound to the same field.
        const QString first = table->table + QStringLiteral(" 1");

        // Fields, labels and limits by index and by object name.
        QCOMPARE(e->fieldCount(), fields.size());
        // The accessor and the lookup by object name must lead to the same widget, so that code
        // using either one works on the same box. The limit is compared with the catalogue's entry
        // for the same index, which ties the order of the boxes to the order of the fields there.
        for (int i = 0; i < fields.size(); ++i) {
            auto* box = e->findChild<tally::forms::TextBox*>(QStringLiteral("txtFields_%1").arg(i));
            auto* label = e->findChild<tally::forms::Label*>(QStringLiteral("lblLabels_%1").arg(i));
            QCOMPARE(box, e->txtFields(i));
            QCOMPARE(label, e->lblLabels(i));
            QCOMPARE(label->caption(), fields[i] + QLatin1Char(':'));
            QCOMPARE(box->entryLimit(), table->fields[i].entryLimit);
            QCOMPARE(box->text(), i == 0 ? first : QString());
            QCOMPARE(box->x(), tally::forms::twipsToPixels(2040));
            QCOMPARE(label->x(), tally::forms::twipsToPixels(120));
            // A label need not start level with its box, but its top has to fall within the box's
            // height, so the two read as one row.
            QVERIFY(label->y() >= box->y() && label->y() < box->geometry().bottom());
        }
        // One past the last index yields null, so a caller can ask for a field that the form does
        // not have.
        QCOMPARE(e->txtFields(fields.size()), nullptr);

        // Title and key labels: names, green regular type, the key bound to field 0.
        auto* title = e->findChild<tally::forms::Label*>(titleName);
        // Both lookups go by the row's names, and the check below also insists on two different
        // widgets; otherwise a swapped pair such as the one on frmEmployee could pass with one
        // label in both roles.
        auto* key = e->findChild<tally::forms::Label*>(keyName);
        QVERIFY(title && key && title != key);
        QCOMPARE(title, e->titleLabel());
        QCOMPARE(key, e->keyLabel());
        QCOMPARE(title->caption(), titleCaption);
        QCOMPARE(key->caption(), first);
        for (auto* l : {title, key}) {
            QCOMPARE(l->palette().color(QPalette::WindowText), QColor(0, 128, 0));
            QVERIFY(!l->font().bold() && !l->font().italic());
        }

        // Buttons and captions.
        auto caption = [e](const QString& name) {
            // A missing button turns into a text that names it, so the comparison fails readably
            // instead of going through a null pointer.
            auto* b = e->findChild<QPushButton*>(name);
            return b ? b->text() : QStringLiteral("<missing %1>").arg(name);
        };
        QCOMPARE(caption("cmdAdd"), QStringLiteral("&Add"));
        QCOMPARE(caption("cmdDelete"), deleteCaption);
        QCOMPARE(caption("cmdRefresh"), openCaption);
        QCOMPARE(caption("cmdUpdate"), saveCaption);
        QCOMPARE(caption(printName), printCaption);
        QCOMPARE(caption(closeName), closeCaption);

        // Notes pane: empty template in MS Sans Serif at the form's size.
        auto* notes = e->findChild<QTextEdit*>(QStringLiteral("RichTextBox1"));
        QVERIFY(notes != nullptr);
        QCOMPARE(notes->toPlainText(), QString());
        // This is the widget's font, 9.75 points on frmEmployee, and not yet the size that typed
        // text gets.
        QCOMPARE(notes->font().pointSizeF(), notesPoints);
        // Typed text takes the template's size: 12 points, 10 on frmEmployee.
        QTest::keyClicks(notes, QStringLiteral("x"));
        // A cursor reports the format of the character before it, so at position 1 it describes
        // the "x" just typed. On frmEmployee that has to be 10 points although the pane's font is
        // 9.75; on the other forms both are 12.
        QTextCursor typed(notes->document());
        typed.setPosition(1);
        QCOMPARE(typed.charFormat().font().pointSizeF(), notesPoints == 12.0 ? 12.0 : 10.0);
        QCOMPARE(typed.charFormat().font().family(), QStringLiteral("MS Sans Serif"));
        QVERIFY(e->findChild<tally::forms::CommonDialog*>(QStringLiteral("CommonDialog1")));
        // A freshly opened editor has set neither flags nor a filter on its dialogs.
        QCOMPARE(e->fileDialogs()->flags, 0);
        QVERIFY(e->fileDialogs()->filter.isEmpty());

        // Picture.
        QCOMPARE(e->notesPicture()->picture(), QStringLiteral(":/pictures/") + picture);
        // The path is a resource path, so this also proves that the picture is built into the
        // program and not merely named by the design.
        QVERIFY(QFile::exists(e->notesPicture()->picture()));

        // Layout rules shared by all ten.
        const QRect dataControl = e->dataControl()->geometry();
        QCOMPARE(dataControl.left(), 0);
        QCOMPARE(dataControl.width(), e->width());
        QCOMPARE(dataControl.height(), tally::forms::twipsToPixels(300));
        // QRect::bottom() is the last row inside the rectangle, so one is added before comparing
        // with the height. One pixel of difference is allowed for rounding from twips.
        QVERIFY(qAbs(dataControl.bottom() + 1 - e->height()) <= 1);
        // The last text box stands for the whole column: it must end above the button row, the
        // button row above the notes, and the notes above Data1.
        const int fieldsBottom = e->txtFields(e->fieldCount() - 1)->geometry().bottom();
        const int buttonsTop = e->findChild<QPushButton*>("cmdAdd")->y();
        QVERIFY(fieldsBottom < buttonsTop);
        QVERIFY(e->findChild<QPushButton*>(printName)->geometry().bottom() < notes->y());
        QCOMPARE(notes->x(), tally::forms::twipsToPixels(120));
        QCOMPARE(notes->width(), tally::forms::twipsToPixels(5295));
        QVERIFY(notes->geometry().bottom() < dataControl.top());
        // From here the right half is checked from top to bottom by comparing tops, and the Close
        // button must end before Data1 begins.
        auto* closeButton = e->findChild<QPushButton*>(closeName);
        QVERIFY(title->y() < e->notesPicture()->y());
        QVERIFY(e->notesPicture()->y() < key->y());
        QVERIFY(key->y() < closeButton->y());
        QVERIFY(closeButton->geometry().bottom() < dataControl.top());
        // The casts give the initializer list one common element type, which a mix of label and
        // picture pointers would not have.
        for (QWidget* w : {static_cast<QWidget*>(title), static_cast<QWidget*>(key),
                           static_cast<QWidget*>(e->notesPicture())}) {
            QVERIFY(w->x() >= e->width() / 2);
        }
    }

    // Every place of every control of the ten designs, exactly (twips): the window, the
    // title and key labels, the picture, the notes pane, Data1, the field column with its
    // departures, the button row with its per-button departures, the Close button and the
    // calculator buttons; with the two labels' faces, sizes and alignment.
    void designPlaces_data() {
        QTest::addColumn<QString>("form");
        // Holds the window, the buttons and whatever departs from the regular field column.
        // Positions that follow the rule of 320 twips per field are computed in designPlaces.
        QTest::addColumn<Spots>("spots");
        QTest::addColumn<QList<int>>("textTops");  // empty: 40 + 320 i
        QTest::addColumn<QString>("titleFace");
        QTest::addColumn<double>("titlePoints");
        // Held as an int, so the alignment flags are converted when a row is filled and compared
        // as numbers.
        QTest::addColumn<int>("titleAlignment");
        QTest::addColumn<bool>("titleSizes");  // the title label sizes itself to its caption
        QTest::addColumn<QString>("keyFace");
        QTest::addColumn<double>("keyPoints");

        const QString broadview = QStringLiteral("Broadview");
        const int centred = Qt::AlignHCenter;
        // The five-button row at one y, with the buttons that depart from it.
        auto row = [](int y, int deleteY, int openY, int saveY, int fifthY,
                      const char* fifth = "cmdClose", int fifthHeight = 300) {
            // The buttons lie 1080 twips apart from left 120 on: 120, 1200, 2280, 3360, 4440. At
            // 975 wide that leaves 105 between neighbours. Each top is a parameter of its own
            // because single buttons sit off the row on some forms, and the fifth also takes a
            // name and height for frmcontacts.
            return Spots{{"cmdAdd", {120, y, 975, 300}},
                         {"cmdDelete", {1200, deleteY, 975, 300}},
                         {"cmdRefresh", {2280, openY, 975, 300}},
                         {"cmdUpdate", {3360, saveY, 975, 300}},
                         {fifth, {4440, fifthY, 975, fifthHeight}}};
        };

        // The tops are listed because their steps are uneven, 315 or 330 instead of 320. By the
        // rule 60 + 320 i, label 4 keeps its regular place at 1340, but label 5 would lie at 1660
        // and is at 1680 here.
        QTest::newRow("frmVendors: own text box tops, label 5 at 1680, row at 1980")
            << "frmVendors"
            << row(1980, 1980, 1980, 1980, 1980) + Spots{{"frmVendors", {30, 1305, 9510, 5310}},
                                                         {"Label1", {5520, 0, 3975, 615}},
                                                         {"Label2", {5520, 3240, 3975, 975}},
                                                         {"Picture1", {6000, 1200, 3495, 1575}},
                                                         {"RichTextBox1", {120, 2400, 5295, 2535}},
                                                         {"Data1", {0, 5010, 9510, 300}},
                                                         {"Command1", {5640, 4440, 3735, 495}},
                                                         {"lblLabels_4", {120, 1340, 1815, 255}},
                                                         {"lblLabels_5", {120, 1680, 1815, 255}}}
            << QList<int>{45, 360, 675, 1005, 1320, 1635} << broadview << 24.0 << centred << false
            << broadview << 14.25;
        // The first four buttons share one top and the fifth lies 20 twips higher, so it is given
        // separately.
        QTest::newRow("frmCustomer: row at 2300, the fifth button at 2280")
            << "frmCustomer"
            << row(2300, 2300, 2300, 2300, 2280) + Spots{{"frmCustomer", {30, 1290, 9525, 5430}},
                                                         {"Label1", {5640, 120, 3855, 615}},
                                                         {"Label2", {5640, 3600, 3855, 735}},
                                                         {"Picture1", {5640, 960, 3735, 2535}},
                                                         {"RichTextBox1", {120, 2640, 5295, 2295}},
                                                         {"Data1", {0, 5130, 9525, 300}},
                                                         {"Command1", {5640, 4440, 3855, 495}}}
            << QList<int>{} << broadview << 24.0 << centred << false << broadview << 15.75;
        // Nine fields push the row down. The last box has its top at 40 + 8 * 320 = 2600 and ends
        // at 2885, just above the buttons at 2940; its label lies at 60 + 8 * 320 = 2620.
        QTest::newRow("frmEmployee: title Label2 at 21.75 pt, key Label1, row at 2940")
            << "frmEmployee"
            << row(2940, 2940, 2940, 2940, 2940) +
                   Spots{{"frmEmployee", {30, 1260, 9465, 5445}},
                         {"Label2", {5640, 120, 3615, 615}},
                         {"Label1", {5760, 3720, 3615, 735}},
                         {"Picture1", {5640, 840, 3735, 2775}},
                         {"RichTextBox1", {120, 3360, 5295, 1695}},
                         {"Data1", {0, 5145, 9465, 300}},
                         {"Command1", {5760, 4560, 3615, 495}},
                         {"lblLabels_8", {120, 60 + 8 * 320, 1815, 255}}}
            << QList<int>{} << broadview << 21.75 << centred << false << broadview << 15.75;
        QTest::newRow("frmInvent: row at 1980")
            << "frmInvent"
            << row(1980, 1980, 1980, 1980, 1980) + Spots{{"frmInvent", {30, 1305, 9495, 5430}},
                                                         {"Label1", {5640, 120, 3735, 735}},
                                                         {"Label2", {5520, 3480, 3975, 615}},
                                                         {"Picture1", {5640, 1080, 3735, 2295}},
                                                         {"RichTextBox1", {120, 2400, 5295, 2535}},
                                                         {"Data1", {0, 5130, 9495, 300}},
                                                         {"Command1", {5520, 4440, 3975, 495}}}
            << QList<int>{} << broadview << 24.0 << centred << false << broadview << 15.75;
        // Label1 is absent from the list because it sizes itself to its caption, so its width
        // depends on the font; designPlaces checks its position separately. Box 4 is listed for
        // its width of 1935, and box 5 to show that the next one is back at 3375.
        QTest::newRow("frmcontacts: ZIP 1935 wide, Command1 prints at 2040 255 high")
            << "frmcontacts"
            << row(1980, 1980, 1980, 1980, 2040, "Command1", 255) +
                   Spots{{"frmcontacts", {45, 1260, 9525, 5430}},
                         {"Label2", {5760, 3720, 3495, 615}},
                         {"Picture1", {6000, 1200, 3135, 2415}},
                         {"RichTextBox1", {120, 2400, 5295, 2655}},
                         {"Data1", {0, 5130, 9525, 300}},
                         {"cmdClose", {5640, 4440, 3735, 540}},
                         {"txtFields_4", {2040, 40 + 4 * 320, 1935, 285}},
                         {"txtFields_5", {2040, 40 + 5 * 320, 3375, 285}}}
            << QList<int>{} << QStringLiteral("Impact") << 20.25 << centred << true
            << QStringLiteral("Fitzgerald") << 14.25;
        QTest::newRow("frmProspect: row at 1980, the fifth button at 2040")
            << "frmProspect"
            << row(1980, 1980, 1980, 1980, 2040) + Spots{{"frmProspect", {30, 1275, 9510, 5430}},
                                                         {"Label1", {5520, 0, 3735, 1215}},
                                                         {"Label2", {5640, 3480, 3735, 735}},
                                                         {"Picture1", {5640, 1200, 3735, 2175}},
                                                         {"RichTextBox1", {120, 2400, 5295, 2655}},
                                                         {"Data1", {0, 5130, 9510, 300}},
                                                         {"Command1", {5520, 4560, 3975, 495}}}
            << QList<int>{} << broadview << 24.0 << centred << false << broadview << 15.75;
        QTest::newRow("frmAppoint: row at 1440")
            << "frmAppoint"
            << row(1440, 1440, 1440, 1440, 1440) + Spots{{"frmAppoint", {15, 1305, 9540, 5385}},
                                                         {"Label1", {5640, 120, 3855, 735}},
                                                         {"Label2", {5640, 3600, 3855, 615}},
                                                         {"Picture1", {5640, 1080, 3855, 2295}},
                                                         {"RichTextBox1", {120, 1800, 5295, 3135}},
                                                         {"Data1", {0, 5085, 9540, 300}},
                                                         {"Command1", {5520, 4440, 3975, 495}}}
            << QList<int>{} << broadview << 24.0 << centred << false << broadview << 15.75;
        // The save button and the fifth lie 20 twips above the other three. The alignment is cast
        // because the column holds an int, as the variable used by the other rows does.
        QTest::newRow("frmSales: left-aligned title, row at 1340, save and fifth at 1320")
            << "frmSales"
            << row(1340, 1340, 1340, 1320, 1320) + Spots{{"frmSales", {60, 1275, 9495, 5430}},
                                                         {"Label1", {5640, 120, 3735, 615}},
                                                         {"Label2", {5640, 3360, 3855, 855}},
                                                         {"Picture1", {5640, 840, 3735, 2295}},
                                                         {"RichTextBox1", {120, 1800, 5295, 3135}},
                                                         {"Data1", {0, 5130, 9495, 300}},
                                                         {"Command1", {5520, 4560, 3975, 495}}}
            << QList<int>{} << broadview << 24.0 << int(Qt::AlignLeft) << false << broadview
            << 15.75;
        // From left to right the calculator buttons are Command4, Command3 and Command2, the
        // reverse of frmExpenses, with Close at the far right.
        QTest::newRow("frmIncome: small Close beside Monthly, Quarterly, Yearly at 4680")
            << "frmIncome"
            << row(1660, 1660, 1660, 1660, 1680) + Spots{{"frmIncome", {15, 1230, 9540, 5490}},
                                                         {"Label1", {5520, 120, 3855, 735}},
                                                         {"Label2", {5640, 2880, 3735, 855}},
                                                         {"Picture1", {5640, 1200, 3735, 1575}},
                                                         {"RichTextBox1", {120, 2040, 5295, 2895}},
                                                         {"Data1", {0, 5190, 9540, 300}},
                                                         {"Command1", {8640, 4680, 855, 255}},
                                                         {"Command4", {5520, 4680, 975, 255}},
                                                         {"Command3", {6600, 4680, 855, 255}},
                                                         {"Command2", {7560, 4680, 975, 255}}}
            << QList<int>{} << broadview << 24.0 << centred << false << broadview << 15.75;
        // Here the calculator buttons run Command2, Command3, Command4 from left to right. Moving
        // a button by its name from one form to the other would therefore put it at the wrong end.
        QTest::newRow("frmExpenses: small Close beside Monthly, Quarterly, Yearly at 4800")
            << "frmExpenses"
            << row(1660, 1660, 1660, 1660, 1680) + Spots{{"frmExpenses", {30, 1230, 9540, 5520}},
                                                         {"Label1", {5640, 120, 3735, 615}},
                                                         {"Label2", {5760, 3240, 3495, 975}},
                                                         {"Picture1", {5760, 1200, 3615, 1695}},
                                                         {"RichTextBox1", {120, 2040, 5295, 3015}},
                                                         {"Data1", {0, 5220, 9540, 300}},
                                                         {"Command1", {8520, 4800, 975, 255}},
                                                         {"Command2", {5520, 4800, 975, 255}},
                                                         {"Command3", {6600, 4800, 855, 255}},
                                                         {"Command4", {7560, 4800, 855, 255}}}
            << QList<int>{} << broadview << 24.0 << centred << false << broadview << 15.75;
    }
    // Converts each expected place from twips to pixels and compares it with the widget's real
    // geometry, then covers the field column by rule and the two labels by their fonts and
    // alignment.
    void designPlaces() {
        QFETCH(QString, form);
        QFETCH(Spots, spots);
        QFETCH(QList<int>, textTops);
        QFETCH(QString, titleFace);
        QFETCH(double, titlePoints);
        QFETCH(int, titleAlignment);
        QFETCH(bool, titleSizes);
        QFETCH(QString, keyFace);
        QFETCH(double, keyPoints);
        QVERIFY(folder_->createEditorTables(1));
        RecordEditor* e = launch(form);
        QVERIFY(e != nullptr);
        for (const Spot& s : spots) {
            // findChild looks below the editor and would not return the editor itself, so the
            // form's name is handled apart.
            QWidget* w = s.name == form ? e : e->findChild<QWidget*>(s.name);
            QVERIFY2(w != nullptr, qPrintable(s.name));
            // Asks whether the control would show whenever the editor does, which catches a
            // control that is in the right place but hidden.
            QVERIFY2(w->isVisibleTo(e) || w == e, qPrintable(s.name));
            const QRect expected = twips(s.place.left, s.place.top, s.place.width, s.place.height);
            // The comparison is written out by hand so that the message can name the control and
            // give both rectangles in pixels. QFAIL ends the row at the first control out of
            // place.
            if (w->geometry() != expected) {
                QFAIL(qPrintable(QStringLiteral("%1 lies at %2,%3 %4x%5 px, not %6,%7 %8x%9")
                                     .arg(s.name)
                                     .arg(w->x())
                                     .arg(w->y())
                                     .arg(w->width())
                                     .arg(w->height())
                                     .arg(expected.x())
                                     .arg(expected.y())
                                     .arg(expected.width())
                                     .arg(expected.height())));
            }
        }
        for (int i = 0; i < e->fieldCount(); ++i) {
            // Field 3 is expected at 40 + 3 * 320 = 1000 twips by the rule, but at 1005 on
            // frmVendors, whose row brings its own list with one entry per field.
            const int top = textTops.isEmpty() ? 40 + 320 * i : textTops[i];
            // The rectangle has no size because only its corner is wanted; passing the point
            // through the same conversion keeps the rounding the same as for the controls above.
            QCOMPARE(e->txtFields(i)->geometry().topLeft(), twips(2040, top, 0, 0).topLeft());
            QCOMPARE(e->txtFields(i)->height(), tally::forms::twipsToPixels(285));
            // Only the size is compared here. Departing label positions are in the spots.
            QCOMPARE(e->lblLabels(i)->size(), twips(0, 0, 1815, 255).size());
        }

        // A sizing title keeps its place and fits its caption.
        tally::forms::Label* title = e->titleLabel();
        QCOMPARE(title->autoSize(), titleSizes);
        if (titleSizes) {
            // The width is whatever the font needs, so only the corner is fixed, and the label
            // must be at least as wide as its caption.
            QCOMPARE(title->pos(), twips(6810, 120, 0, 0).topLeft());
            QVERIFY(title->width() >= title->fontMetrics().horizontalAdvance(title->caption()));
        }
        // QFont::family() gives the name that was asked for, not the face that was found, so these
        // checks do not depend on which fonts are installed.
        QCOMPARE(title->font().family(), titleFace);
        QCOMPARE(title->font().pointSizeF(), titlePoints);
        // The mask removes the vertical flags, leaving just the horizontal part to compare with
        // the row.
        QCOMPARE(int(title->alignment() & Qt::AlignHorizontal_Mask), titleAlignment);
        tally::forms::Label* key = e->keyLabel();
        QCOMPARE(key->font().family(), keyFace);
        QCOMPARE(key->font().pointSizeF(), keyPoints);
        QCOMPARE(int(key->alignment() & Qt::AlignHorizontal_Mask), int(Qt::AlignHCenter));
        QCOMPARE(e->notesPane()->font().family(), QStringLiteral("MS Sans Serif"));
    }

    // Typing stops at the entry limit; a box without one takes any length.
    void entryLimits_data() {
        QTest::addColumn<QString>("form");
        // The index of the box, counted from 0, followed by how many characters are typed and how
        // many must remain.
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("kept");
        // The same field has different limits on different forms: PHONE keeps 24 of 30 characters
        // here and 20 of 30 on frmCustomer, so a limit must not be carried over from one form to
        // another.
        QTest::newRow("PHONE takes 24 on frmVendors") << "frmVendors" << 5 << 30 << 24;
        QTest::newRow("PHONE takes 20 on frmCustomer") << "frmCustomer" << 5 << 30 << 20;
        // With no limit in force, the 60 characters typed must all be there afterwards.
        QTest::newRow("ZIP on frmcontacts takes any length") << "frmcontacts" << 4 << 60 << 60;
        QTest::newRow("FOR takes 24 on frmIncome") << "frmIncome" << 2 << 40 << 24;
        QTest::newRow("FOR takes 32 on frmExpenses") << "frmExpenses" << 2 << 40 << 32;
        QTest::newRow("NOTES takes 74 on frmIncome") << "frmIncome" << 4 << 90 << 74;
        QTest::newRow("NOTES takes 77 on frmExpenses") << "frmExpenses" << 4 << 90 << 77;
    }
    void entryLimits() {
        QFETCH(QString, form);
        QFETCH(int, field);
        QFETCH(int, typed);
        QFETCH(int, kept);
        QVERIFY(folder_->createEditorTables(1));
        RecordEditor* e = launch(form);
        QLineEdit* box = e->txtFields(field);
        // The characters are sent as key presses, so they pass through the box as a user's typing
        // would.
        QTest::keyClicks(box, QString(typed, QLatin1Char('7')));
        QCOMPARE(box->text().size(), kept);
    }

    // Moving off an edited record writes it; the key label follows every move.
    void browseAndEditByMoving() {
        // Three records give a first, a middle and a last one, so next, last and first each lead
        // to a different record.
        QVERIFY(folder_->createEditorTables(3));
        RecordEditor* e = launch(QStringLiteral("frmVendors"));
        // Index 5 is PHONE on this form, which is empty in the fixture's records, so whatever
        // appears there in the file was written by the move.
        retype(e->txtFields(5), QStringLiteral("555-0100 ext. 12"));
        QVERIFY(folder_->records("Vendors")[0][5].isEmpty());  // not stored while on it
        click(e, QStringLiteral("Data1_next"));
        QCOMPARE(e->dataControl()->caption(), QStringLiteral("Record: 2"));
        QCOMPARE(e->keyLabel()->caption(), QStringLiteral("Vendors 2"));
        QCOMPARE(e->txtFields(5)->text(), QString());
        QCOMPARE(folder_->records("Vendors")[0][5], QStringLiteral("555-0100 ext. 12"));
        // A move that goes through leaves the screen's pointer at its default.
        QCOMPARE(Forms::instance().screenPointer(), 0);

        // The key label changes along with the box, before the record is stored. The move to the
        // last record then writes the new name.
        retype(e->txtFields(0), QStringLiteral("Renamed"));
        QCOMPARE(e->keyLabel()->caption(), QStringLiteral("Renamed"));
        click(e, QStringLiteral("Data1_last"));
        QCOMPARE(e->keyLabel()->caption(), QStringLiteral("Vendors 3"));
        click(e, QStringLiteral("Data1_first"));
        QCOMPARE(e->txtFields(5)->text(), QStringLiteral("555-0100 ext. 12"));
        // Editing by moving must change records in place, so the number of rows is still three.
        const auto rows = folder_->records("Vendors");
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1][0], QStringLiteral("Renamed"));
        QVERIFY(platform_->messages.isEmpty());
    }

    // A table file narrower than the entry refuses the write: one box, the record editors'
    // message and then the cause naming the field; the typed value stays and so does the
    // record.
    void refusedEdit_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("index");
        // The width that the field gets in the table file, against the length of the entry typed.
        // The first is smaller in both rows, so the file refuses what the box has let through.
        QTest::addColumn<int>("fileWidth");
        QTest::addColumn<int>("length");
        // 24 characters are just within the entry limit of the box, but the file's field holds 10.
        QTest::newRow("PHONE wider than its file field") << "frmVendors"
                                                         << "Vendors"
                                                         << "PHONE" << 5 << 10 << 24;
        QTest::newRow("ZIP without limit longer than its file field") << "frmcontacts"
                                                                      << "contacts"
                                                                      << "ZIP" << 4 << 10 << 35;
    }
    void refusedEdit() {
        QFETCH(QString, form);
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(int, index);
        QFETCH(int, fileWidth);
        QFETCH(int, length);
        // The third argument narrows the one field under test. Two records are needed so that a
        // move to the next would have somewhere to go.
        QVERIFY(folder_->createTable(table, {{"one"}, {"two"}}, {{field, fileWidth}}));
        RecordEditor* e = launch(form);
        const QString entry(length, QLatin1Char('9'));
        retype(e->txtFields(index), entry);
        click(e, QStringLiteral("Data1_next"));

        QCOMPARE(platform_->messages.size(), 1);
        // For the first row the cause reads "PHONE holds at most 10 characters; the entry has 24."
        // The three values go into one arg() call, which replaces them in a single pass, so a
        // value containing a percent sign would not be expanded again.
        QCOMPARE(platform_->messages[0].text,
                 tally::data::kRecordEditorDataError +
                     QStringLiteral("\n\n%1 holds at most %2 characters; the entry has %3.\n"
                                    "Shorten it to %2 characters, then move to another record "
                                    "to store it.")
                         .arg(field, QString::number(fileWidth), QString::number(length)));
        QCOMPARE(platform_->messages[0].title, QStringLiteral("Data Event Error"));
        QCOMPARE(platform_->messages[0].style, 64);
        QCOMPARE(platform_->messages[0].parent, form);
        // After the refusal the user must be able to go on from the same place: the entry is still
        // in the box, the record is still the first, and the file still holds the old value.
        QCOMPARE(e->txtFields(index)->text(), entry);
        QCOMPARE(e->dataControl()->caption(), QStringLiteral("Record: 1"));
        // The screen keeps the hourglass, 11, because the move has not been completed, while the
        // editor's own pointer is at its default.
        QCOMPARE(Forms::instance().screenPointer(), 11);
        QCOMPARE(e->mousePointer(), 0);
        QVERIFY(folder_->records(table)[0][index].isEmpty());

        // Shortened, the move goes through and the hourglass ends.
        retype(e->txtFields(index), QStringLiteral("12345"));
        // Five characters fit into the ten of the file, so the same move now stores the record and
        // resets the screen's pointer.
        click(e, QStringLiteral("Data1_next"));
        QCOMPARE(e->dataControl()->caption(), QStringLiteral("Record: 2"));
        QCOMPARE(Forms::instance().screenPointer(), 0);
        QCOMPARE(folder_->records(table)[0][index], QStringLiteral("12345"));
    }

    // Guarded Add and Delete drop every failure, reset the form's pointer and leave the
    // form usable; the table file is missing or empty.
    void guardedFailuresAreSilent_data() {
        QTest::addColumn<QString>("form");
        // False means that no table file is made, so the form loads without a record set; true
        // means a table that has no records.
        QTest::addColumn<bool>("tableExists");
        QTest::addColumn<QString>("command");
        QTest::newRow("Delete on an empty table") << "frmVendors" << true << "cmdDelete";
        QTest::newRow("Delete with no record set") << "frmInvent" << false << "cmdDelete";
        QTest::newRow("Add with no record set") << "frmCustomer" << false << "cmdAdd";
        QTest::newRow("Add with no record set on frmExpenses")
            << "frmExpenses" << false << "cmdAdd";
    }
    // The command is run in a state where it must fail, and the form is then checked for the
    // absence of any message, for its pointer and for still being usable.
    void guardedFailuresAreSilent() {
        QFETCH(QString, form);
        QFETCH(bool, tableExists);
        QFETCH(QString, command);
        const tally::data::FormTable* table = tally::data::tableForForm(form);
        if (tableExists) {
            // Called without rows, this makes the table with no records in it.
            QVERIFY(folder_->createTable(table->table));
        }
        RecordEditor* e = launch(form);
        QVERIFY(e != nullptr);
        // A table that cannot be opened is reported once, when the form loads.
        QCOMPARE(platform_->messages.isEmpty(), tableExists);
        // The report from loading is removed here, so any message found later must come from the
        // command.
        platform_->messages.clear();
        // Starting from 11 makes the reset visible; with the default of 0 the check after the
        // click could not tell whether the command touched the pointer.
        e->setMousePointer(11);
        click(e, command);
        QVERIFY(platform_->messages.isEmpty());
        QCOMPARE(e->mousePointer(), 0);
        QVERIFY(e->isVisible() && e->isEnabled());
        // A second command after the first failure shows that the form still answers and still
        // drops the error.
        click(e, QStringLiteral("cmdDelete"));
        QVERIFY(platform_->messages.isEmpty());
    }

    // After Delete on an empty table the form still works: Add, type, move stores it.
    void emptyTableStaysUsable() {
        QVERIFY(folder_->createTable(QStringLiteral("Vendors")));
        RecordEditor* e = launch(QStringLiteral("frmVendors"));
        // There is nothing to delete, so this fails silently. The steps after it show that the
        // failure leaves no state behind that blocks Add.
        click(e, QStringLiteral("cmdDelete"));
        click(e, QStringLiteral("cmdAdd"));
        // With a new record begun, the boxes must accept typing although the table itself is still
        // empty.
        QVERIFY(!e->txtFields(0)->isReadOnly());
        QTest::keyClicks(e->txtFields(0), QStringLiteral("First vendor"));
        // Leaving the new record is what stores it, so the table has its first row only after this
        // click.
        click(e, QStringLiteral("Data1_next"));
        QCOMPARE(folder_->records("Vendors").size(), 1);
        QCOMPARE(folder_->records("Vendors")[0][0], QStringLiteral("First vendor"));
        QVERIFY(platform_->messages.isEmpty());
    }

    // The plain variant reports a failure as a data error (one box: the record editors'
    // message, then the cause) and the form goes on working.
    void plainFailuresAreReported_data() {
        // The columns are those of guardedFailuresAreSilent_data, but the rows use just the two
        // forms whose commands report their failures.
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("tableExists");
        QTest::addColumn<QString>("command");
        QTest::newRow("frmEmployee Add with no record set") << "frmEmployee" << false << "cmdAdd";
        QTest::newRow("frmcontacts Add with no record set") << "frmcontacts" << false << "cmdAdd";
        QTest::newRow("frmEmployee Delete on an empty table")
            << "frmEmployee" << true << "cmdDelete";
        QTest::newRow("frmcontacts Delete on an empty table")
            << "frmcontacts" << true << "cmdDelete";
    }
    // Mirrors guardedFailuresAreSilent for the forms that do not drop errors: the same kind of
    // failure must produce exactly one box.
    void plainFailuresAreReported() {
        QFETCH(QString, form);
        QFETCH(bool, tableExists);
        QFETCH(QString, command);
        const tally::data::FormTable* table = tally::data::tableForForm(form);
        if (tableExists) {
            QVERIFY(folder_->createTable(table->table));
        }
        RecordEditor* e = launch(form);
        // With no table the form has already reported a failure while loading, and that box must
        // not be counted with the command's.
        platform_->messages.clear();
        e->setMousePointer(11);
        click(e, command);
        QCOMPARE(platform_->messages.size(), 1);
        const QString lead = tally::data::kRecordEditorDataError + QStringLiteral("\n\n");
        QVERIFY(platform_->messages[0].text.startsWith(lead));
        // The wording of the cause is left open; the check only asks that something follows the
        // lead.
        QVERIFY(platform_->messages[0].text.size() > lead.size());
        QCOMPARE(e->mousePointer(), 0);  // the error handler's reset
        QVERIFY(e->isVisible() && e->isEnabled());
    }

    // Each form runs its own variant: a guarded Add or Delete ends with the form's pointer
    // at the default and drops its failures; a plain one leaves the pointer alone when it
    // succeeds and reports a failure as a data error.
    void variantPerForm_data() {
        // Two forms are plain, frmEmployee and frmcontacts; the other eight are guarded. The
        // expected pointer and number of messages in variantPerForm follow from this one flag.
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("guarded");
        QTest::newRow("frmVendors guarded") << "frmVendors" << true;
        QTest::newRow("frmCustomer guarded") << "frmCustomer" << true;
        QTest::newRow("frmEmployee plain") << "frmEmployee" << false;
        QTest::newRow("frmInvent guarded") << "frmInvent" << true;
        QTest::newRow("frmcontacts plain") << "frmcontacts" << false;
        QTest::newRow("frmProspect guarded") << "frmProspect" << true;
        QTest::newRow("frmAppoint guarded") << "frmAppoint" << true;
        QTest::newRow("frmSales guarded") << "frmSales" << true;
        QTest::newRow("frmIncome guarded") << "frmIncome" << true;
        QTest::newRow("frmExpenses guarded") << "frmExpenses" << true;
    }
    // Runs one form through three steps on a table of one record: an Add that succeeds, a Delete
    // that succeeds and a Delete that fails. The order matters, since each step relies on the
    // state left by the one before.
    void variantPerForm() {
        QFETCH(QString, form);
        QFETCH(bool, guarded);
        const QString table = tally::data::tableForForm(form)->table;
        QVERIFY(folder_->createTable(table, {{"only"}}));
        RecordEditor* e = launch(form);
        // The pointer is set to 11 before each command. A guarded command ends at 0 even when it
        // succeeds, while a plain one leaves the 11 alone.
        const int afterSuccess = guarded ? 0 : 11;

        e->setMousePointer(11);
        click(e, QStringLiteral("cmdAdd"));
        QCOMPARE(e->mousePointer(), afterSuccess);
        QVERIFY(e->dataControl()->recordset()->isNew());
        // Without this move the Delete below would meet the pending new record instead of the
        // stored one.
        click(e, QStringLiteral("Data1_first"));  // the untouched new record is dropped

        e->setMousePointer(11);
        click(e, QStringLiteral("cmdDelete"));
        QCOMPARE(e->mousePointer(), afterSuccess);
        QVERIFY(folder_->records(table).isEmpty());
        QVERIFY(platform_->messages.isEmpty());

        e->setMousePointer(11);
        click(e, QStringLiteral("cmdDelete"));  // nothing left to delete
        // On failure both variants end at the default pointer, so here the message count is what
        // tells them apart.
        QCOMPARE(e->mousePointer(), 0);
        QCOMPARE(platform_->messages.size(), guarded ? 0 : 1);
        if (!guarded) {
            QVERIFY(platform_->messages[0].text.startsWith(tally::data::kRecordEditorDataError));
        }
        QVERIFY(e->isVisible() && e->isEnabled());
    }

    // Add or Delete over an edit the file refuses: on a plain editor the user is told in one
    // box and the hourglass stays until the next move, as the box says; on a guarded one the
    // failure is dropped and no hourglass is left behind, since nothing would end it. The
    // typed value stays either way.
    void commandOverRefusedEdit_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("diskFails");  // the write of the delete flag fails too
        // The plain form reports once and keeps the hourglass at 11; the guarded ones report
        // nothing and must end with the screen's pointer at 0.
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("screenPointer");
        QTest::newRow("plain frmEmployee Add reports, the hourglass stays")
            << "frmEmployee"
            << "cmdAdd" << false << 1 << 11;
        QTest::newRow("guarded frmCustomer Add stays silent, no hourglass")
            << "frmCustomer"
            << "cmdAdd" << false << 0 << 0;
        // The only row where the disk fails as well, so that Delete has to cope with both the
        // refused edit and a failed write of its own.
        QTest::newRow("guarded frmVendors Delete the disk refuses, no hourglass")
            << "frmVendors"
            << "cmdDelete" << true << 0 << 0;
    }
    // An edit too wide for the file is pending when Add or Delete is clicked. The command must
    // then lose neither the typed text nor the stored records, and the form must recover once the
    // text is shortened.
    void commandOverRefusedEdit() {
        QFETCH(QString, form);
        QFETCH(QString, command);
        QFETCH(bool, diskFails);
        QFETCH(int, messages);
        QFETCH(int, screenPointer);
        const QString table = tally::data::tableForForm(form)->table;
        const QString first = tally::data::tableForForm(form)->fields[0].name;
        // The first field is cut to five characters in the file, so the twelve of "far too long"
        // cannot be stored.
        QVERIFY(folder_->createTable(table, {{"one"}, {"two"}}, {{first, 5}}));
        RecordEditor* e = launch(form);
        retype(e->txtFields(0), QStringLiteral("far too long"));
        e->setMousePointer(11);
        // The table is switched to the failing environment only after the launch, so opening it is
        // not affected.
        e->dataControl()->setEnv(disk_);
        // The failure is armed just around the click and switched off again right after it, so the
        // later move can write.
        disk_.failNth(diskFails ? 1 : 0);
        click(e, command);
        disk_.failNth(0);
        QCOMPARE(platform_->messages.size(), messages);
        QCOMPARE(Forms::instance().screenPointer(), screenPointer);
        QCOMPARE(e->mousePointer(), 0);
        QCOMPARE(e->txtFields(0)->text(), QStringLiteral("far too long"));
        QCOMPARE(e->dataControl()->caption(), QStringLiteral("Record: 1"));
        // Neither command may have taken effect: no record was added or removed, and the first
        // still has its old name.
        QCOMPARE(folder_->records(table).size(), 2);
        QCOMPARE(folder_->records(table)[0][0], QStringLiteral("one"));
        // Shortened, the next move stores it and the form goes on as usual.
        retype(e->txtFields(0), QStringLiteral("ok"));
        // "ok" fits into the five characters, so this move clears the pending edit and ends any
        // hourglass that the refused command left.
        click(e, QStringLiteral("Data1_next"));
        QCOMPARE(Forms::instance().screenPointer(), 0);
        QCOMPARE(folder_->records(table)[0][0], QStringLiteral("ok"));
    }

    // Delete removes the current record at once and the next one becomes current; past the
    // end the last one left is current.
    void deleteMovesOn_data() {
        // One form of each variant is enough here, as the rows only have to reach both kinds of
        // Delete.
        QTest::addColumn<QString>("form");
        QTest::newRow("guarded") << "frmProspect";
        QTest::newRow("plain") << "frmEmployee";
    }
    // Works through a, b and c: deleting a makes b current, deleting c from the end falls back to
    // b, and deleting b leaves the table empty.
    void deleteMovesOn() {
        QFETCH(QString, form);
        const QString table = tally::data::tableForForm(form)->table;
        QVERIFY(folder_->createTable(table, {{"a"}, {"b"}, {"c"}}));
        RecordEditor* e = launch(form);
        click(e, QStringLiteral("cmdDelete"));
        QCOMPARE(e->keyLabel()->caption(), QStringLiteral("b"));
        // The number is the position among the remaining records, so b, which was second, is now
        // record 1.
        QCOMPARE(e->dataControl()->caption(), QStringLiteral("Record: 1"));
        click(e, QStringLiteral("Data1_last"));
        click(e, QStringLiteral("cmdDelete"));  // the last record
        QCOMPARE(e->keyLabel()->caption(), QStringLiteral("b"));
        const auto rows = folder_->records(table);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0], QStringLiteral("b"));
        click(e, QStringLiteral("cmdDelete"));  // the only one
        QVERIFY(folder_->records(table).isEmpty());
        // With no record left, the key label must be blank rather than keep the name of the
        // deleted record.
        QCOMPARE(e->keyLabel()->caption(), QString());
        QVERIFY(platform_->messages.isEmpty());
    }

    // A record begun by Add survives Close and the next launch, and is stored only when
    // the data control leaves it.
    void addCloseRelaunch() {
        // Starts on a table with two records, so that an early write of the new one would show as
        // a third row.
        QVERIFY(folder_->createEditorTables(2));
        RecordEditor* e = launch(QStringLiteral("frmAppoint"));
        click(e, QStringLiteral("Data1_next"));
        click(e, QStringLiteral("cmdAdd"));
        // A new record starts blank, and the key label has to follow at once instead of keeping
        // the name of the record just left.
        QCOMPARE(e->keyLabel()->caption(), QString());
        QCOMPARE(e->txtFields(0)->text(), QString());
        QTest::keyClicks(e->txtFields(0), QStringLiteral("Dr. Lee"));
        QTest::keyClicks(e->txtFields(2), QStringLiteral("05/14/2024"));
        QCOMPARE(e->keyLabel()->caption(), QStringLiteral("Dr. Lee"));
        click(e, QStringLiteral("Command1"));
        QVERIFY(!e->isVisible());
        // Close only hides the editor here. The count is still two because hiding does not leave
        // the record.
        QCOMPARE(folder_->records("Appoint").size(), 2);

        RecordEditor* again = launch(QStringLiteral("frmAppoint"));
        QCOMPARE(again, e);
        // The same form object comes back with its record set still on the unsaved new record,
        // which is why the typed name is in the box again.
        QVERIFY(e->dataControl()->recordset()->isNew());
        QCOMPARE(e->txtFields(0)->text(), QStringLiteral("Dr. Lee"));
        QCOMPARE(folder_->records("Appoint").size(), 2);
        // The first move away from the new record stores it, and it is found behind the two
        // existing rows.
        click(e, QStringLiteral("Data1_first"));
        const auto rows = folder_->records("Appoint");
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[2][0], QStringLiteral("Dr. Lee"));
        QVERIFY(platform_->messages.isEmpty());
    }

    // Close runs the return protocol in the form's own order and leaves the editor loaded.
    void closeOrder_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("closeButton");
        // True for frmVendors and frmInvent, where the editor is hidden before Form1 is shown; the
        // other forms show Form1 first.
        QTest::addColumn<bool>("hideFirst");
        QTest::newRow("frmVendors hides first") << "frmVendors"
                                                << "Command1" << true;
        QTest::newRow("frmInvent hides first") << "frmInvent"
                                               << "Command1" << true;
        QTest::newRow("frmCustomer shows Form1 first") << "frmCustomer"
                                                       << "Command1" << false;
        QTest::newRow("frmEmployee shows Form1 first") << "frmEmployee"
                                                       << "Command1" << false;
        QTest::newRow("frmcontacts closes by cmdClose") << "frmcontacts"
                                                        << "cmdClose" << false;
        QTest::newRow("frmProspect shows Form1 first") << "frmProspect"
                                                       << "Command1" << false;
        QTest::newRow("frmAppoint shows Form1 first") << "frmAppoint"
                                                      << "Command1" << false;
        QTest::newRow("frmSales shows Form1 first") << "frmSales"
                                                    << "Command1" << false;
        QTest::newRow("frmIncome shows Form1 first") << "frmIncome"
                                                     << "Command1" << false;
        QTest::newRow("frmExpenses shows Form1 first") << "frmExpenses"
                                                       << "Command1" << false;
    }
    // Compares the whole trace, so an extra step fails as surely as a wrong order.
    void closeOrder() {
        QFETCH(QString, form);
        QFETCH(QString, closeButton);
        QFETCH(bool, hideFirst);
        QVERIFY(folder_->createEditorTables(1));
        RecordEditor* e = launch(form);
        // The pointer is set before the trace is cleared, so the change made here is not among the
        // lines compared. The value is checked again at the end.
        Forms::instance().find(QStringLiteral("Form1"))->setMousePointer(11);
        trace_.clear();
        click(e, closeButton);
        // Form1 is enabled last in either order, which undoes the disabling that launch did. The 1
        // in the trace line stands for enabled.
        const QStringList expected =
            hideFirst ? QStringList{"hide " + form, "show Form1", "enable Form1 1"}
                      : QStringList{"show Form1", "hide " + form, "enable Form1 1"};
        QCOMPARE(trace_, expected);
        auto* main = Forms::instance().find(QStringLiteral("Form1"));
        QVERIFY(main->isVisible() && main->isEnabled());
        QCOMPARE(main->mousePointer(), 11);  // Close leaves the main window's pointer alone
        QVERIFY(!e->isVisible());
        // The editor is still registered under its name after Close, so the next launch shows this
        // object again instead of loading a new one.
        QCOMPARE(Forms::instance().find(form), e);
    }

    // The second launch shows the same form on the record and notes it was left with.
    void relaunchKeepsState() {
        // Several records are needed so that the editor can be left somewhere other than on the
        // first, which is where a fresh load would put it.
        QVERIFY(folder_->createEditorTables(3));
        RecordEditor* e = launch(QStringLiteral("frmSales"));
        click(e, QStringLiteral("Data1_next"));
        QTest::keyClicks(e->notesPane(), QStringLiteral("Order more stock"));
        click(e, QStringLiteral("Command1"));
        // Removes the lines of the first launch, since the check below looks for a load line that
        // must not appear a second time.
        trace_.clear();
        RecordEditor* again = launch(QStringLiteral("frmSales"));
        QCOMPARE(again, e);
        QVERIFY(!trace_.contains(QStringLiteral("load frmSales")));
        QCOMPARE(e->dataControl()->caption(), QStringLiteral("Record: 2"));
        QCOMPARE(e->keyLabel()->caption(), QStringLiteral("Sales 2"));
        QCOMPARE(e->notesPane()->toPlainText(), QStringLiteral("Order more stock"));
    }

    // A table that could not be opened (missing here; held by a restore alike) is tried again
    // when the editor, closed since, is launched again, as its message says to do: told again
    // while it still fails, and opened once it can be. Launched while still open, it is not.
    void tableNotOpenedIsTriedAgainOnRelaunch() {
        // No table has been created, so this first launch fails to open Vendors and leaves the
        // editor visible without a record set.
        RecordEditor* e = launch(QStringLiteral("frmVendors"));
        QVERIFY(e != nullptr);
        QCOMPARE(platform_->messages.size(), 1);
        QVERIFY(e->dataControl()->recordset() == nullptr);
        QCOMPARE(launch(QStringLiteral("frmVendors")), e);
        QTest::qWait(0);  // what a retry would queue has run
        QCOMPARE(platform_->messages.size(), 1);

        click(e, QStringLiteral("Command1"));
        QCOMPARE(launch(QStringLiteral("frmVendors")), e);
        // The retry is queued and does not run inside launch, so the test has to let the event
        // loop work until the second message arrives.
        QTRY_COMPARE(platform_->messages.size(), 2);
        QVERIFY(e->dataControl()->recordset() == nullptr);

        click(e, QStringLiteral("Command1"));
        // The table is made while the editor is closed, so the launch that follows is the first
        // attempt able to succeed.
        QVERIFY(folder_->createTable(QStringLiteral("Vendors"), {{"Acme Supply"}}));
        QCOMPARE(launch(QStringLiteral("frmVendors")), e);
        QTRY_VERIFY(e->dataControl()->recordset() != nullptr);
        QCOMPARE(e->txtFields(0)->text(), QStringLiteral("Acme Supply"));
        QCOMPARE(e->dataControl()->caption(), QStringLiteral("Record: 1"));
        // The count stays at two: the attempt that succeeds says nothing.
        QCOMPARE(platform_->messages.size(), 2);
    }

    // The calculator buttons open their calculators beside the editor, with the hourglass
    // on the editor during the show where the button's design says so.
    void calculatorButtons_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("calculator");
        // Whether the editor's pointer must go to 11 while the calculator is being shown; it is
        // false for one button, Monthly on frmExpenses.
        QTest::addColumn<bool>("hourglass");
        // The button names run in opposite directions on the two forms: Command2 is Monthly here
        // but Yearly on frmIncome, so name and caption are both given.
        QTest::newRow("Monthly on frmExpenses, no hourglass") << "frmExpenses"
                                                              << "Command2"
                                                              << "Monthly"
                                                              << "Form4" << false;
        QTest::newRow("Quarterly on frmExpenses") << "frmExpenses"
                                                  << "Command3"
                                                  << "Quarterly"
                                                  << "Form5" << true;
        QTest::newRow("Yearly on frmExpenses") << "frmExpenses"
                                               << "Command4"
                                               << "Yearly"
                                               << "Form6" << true;
        QTest::newRow("Monthly on frmIncome") << "frmIncome"
                                              << "Command4"
                                              << "Monthly"
                                              << "Form7" << true;
        QTest::newRow("Quarterly on frmIncome") << "frmIncome"
                                                << "Command3"
                                                << "Quarterly"
                                                << "Form8" << true;
        QTest::newRow("Yearly on frmIncome") << "frmIncome"
                                             << "Command2"
                                             << "Yearly"
                                             << "Form9" << true;
    }
    // Clicks one calculator button and checks which form opens, who owns it and that the editor
    // stays usable beside it.
    void calculatorButtons() {
        QFETCH(QString, form);
        QFETCH(QString, button);
        QFETCH(QString, caption);
        QFETCH(QString, calculator);
        QFETCH(bool, hourglass);
        QVERIFY(folder_->createEditorTables(1));
        RecordEditor* e = launch(form);
        auto* b = e->findChild<QPushButton*>(button);
        QVERIFY(b != nullptr);
        QCOMPARE(b->text(), caption);
        trace_.clear();
        click(e, button);
        auto* calc = Forms::instance().find(calculator);
        QVERIFY(calc != nullptr && calc->isVisible());
        // The owner recorded for the calculator is the editor that opened it, not Form1.
        QCOMPARE(calc->ownerForm(), form);
        QVERIFY(e->isVisible() && e->isEnabled());
        // The pointer is back at its default by the time the click returns, so the trace is the
        // one place where the hourglass can still be seen. For frmIncome the line looked for is
        // "pointer frmIncome 11".
        QCOMPARE(trace_.contains(QStringLiteral("pointer %1 11").arg(form)), hourglass);
        QCOMPARE(e->mousePointer(), 0);
    }
};

QTEST_MAIN(TestEditors)
#include "tst_editors.moc"
