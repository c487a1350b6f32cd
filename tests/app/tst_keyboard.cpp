// The keyboard on the program's forms: the record keys of both kinds of data form against the
// data control's own arrows, Esc as the way back, Tab through every form, Enter on buttons.
#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include "accounts/ledgerform.h"
#include "accounts/ledgergrid.h"
#include "binding/datacontrol.h"
#include "binding/events.h"
#include "data/recordset.h"
#include "forms/controls.h"
#include "programfixture.h"

using programtest::Form;
using programtest::Forms;
using tally::data::DataControl;

namespace {

DataControl* dataControl(QWidget* form) {
    return form->findChild<DataControl*>(QStringLiteral("Data1"));
}

template <typename W = QWidget>
W* child(QWidget* form, const QString& name) {
    auto* w = form->findChild<W*>(name);
    if (w == nullptr) {
        qWarning("no control %s on %s", qPrintable(name), qPrintable(form->objectName()));
    }
    return w;
}

void retype(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// The data control's events in order: "validate <action>", "reposition", "error".
struct EventLog {
    QStringList lines;
    void watch(DataControl* d) {
        QObject::connect(d, &DataControl::validate, d, [this](int& action, int&) {
            lines << QStringLiteral("validate %1").arg(action);
        });
        QObject::connect(d, &DataControl::reposition, d,
                         [this] { lines << QStringLiteral("reposition"); });
        QObject::connect(d, &DataControl::error, d,
                         [this](const tally::Status&, int&) { lines << QStringLiteral("error"); });
    }
};

// The cell editor open in a ledger's grid, or nullptr.
QLineEdit* openCellEditor(tally::accounts::LedgerGrid* grid) {
    for (QLineEdit* e : grid->view()->viewport()->findChildren<QLineEdit*>()) {
        if (!e->isHidden()) {
            return e;
        }
    }
    return nullptr;
}

QString focusName(QWidget* form) {
    return form->focusWidget() != nullptr ? form->focusWidget()->objectName() : QString();
}

}  // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

private:
    programtest::ProgramFixture f_;

    QString storedFirstField(const QString& form, int record) {
        const auto* table = tally::data::tableForForm(form);
        return f_.folder->stored(table->table, table->fields.front().name).value(record - 1);
    }

private Q_SLOTS:
    void init() { f_.init(); }
    void cleanup() { f_.cleanup(); }

    // Each record key does what its arrow does, event for event, from any control of an
    // editor or a ledger: the record being left is written, the move happens, and the focus
    // stays where the user was typing.
    void recordKeysRunTheArrowsSteps_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("arrow");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("lands");
        const int home = Qt::Key_Home, end = Qt::Key_End;
        const int pgUp = Qt::Key_PageUp, pgDown = Qt::Key_PageDown;
        QTest::newRow("editor, Ctrl+Home in a box") << "frmVendors" << home << "Data1_first"
                                                    << "txtFields_1" << 1;
        QTest::newRow("editor, Ctrl+Page Up in a box") << "frmVendors" << pgUp << "Data1_prev"
                                                       << "txtFields_1" << 2;
        QTest::newRow("editor, Ctrl+Page Down in the notes")
            << "frmCustomer" << pgDown << "Data1_next"
            << "RichTextBox1" << 4;
        QTest::newRow("editor, Ctrl+End on a button") << "frmEmployee" << end << "Data1_last"
                                                      << "cmdAdd" << 5;
        QTest::newRow("ledger, Ctrl+Home in a box") << "frmchecking" << home << "Data1_first"
                                                    << "txtFields_2" << 1;
        QTest::newRow("ledger, Ctrl+Page Up in the grid") << "frmchecking" << pgUp << "Data1_prev"
                                                          << "DBGrid1View" << 2;
        QTest::newRow("ledger, Ctrl+Page Down in a box") << "frmloans" << pgDown << "Data1_next"
                                                         << "txtFields_2" << 4;
        QTest::newRow("ledger, Ctrl+End in the grid, not the empty row")
            << "frminvest" << end << "Data1_last"
            << "DBGrid1View" << 5;
        QTest::newRow("ledger without new rows, Ctrl+End in the grid")
            << "frmpayroll" << end << "Data1_last"
            << "DBGrid1View" << 5;
    }
    void recordKeysRunTheArrowsSteps() {
        QFETCH(QString, form);
        QFETCH(int, key);
        QFETCH(QString, arrow);
        QFETCH(QString, from);
        QFETCH(int, lands);
        Form* w = f_.open(form);
        QVERIFY(w != nullptr);
        DataControl* d = dataControl(w);
        EventLog log;
        log.watch(d);
        auto* box = child<QLineEdit>(w, QStringLiteral("txtFields_0"));
        QWidget* target = child(w, from);
        QVERIFY(box != nullptr && target != nullptr);

        // From record 3 with an edit pending: first by the key, then by the arrow.
        QStringList events[2];
        for (int pass = 0; pass < 2; ++pass) {
            QVERIFY(d->userMoveTo(2));
            const QString typed = pass == 0 ? QStringLiteral("by key") : QStringLiteral("by arrow");
            retype(box, typed);
            target->setFocus();
            log.lines.clear();
            if (pass == 0) {
                QTest::keyClick(target, Qt::Key(key), Qt::ControlModifier);
                QCOMPARE(focusName(w), from);
            } else {
                QTest::mouseClick(child(w, arrow), Qt::LeftButton);
            }
            events[pass] = log.lines;
            QCOMPARE(d->caption(), QStringLiteral("Record: %1").arg(lands));
            QCOMPARE(storedFirstField(form, 3), typed);
            QCOMPARE(box->text(), storedFirstField(form, lands));
        }
        QCOMPARE(events[0], events[1]);
        QCOMPARE(events[0].size(), 2);  // validate, reposition
        QVERIFY(f_.platform->messages.isEmpty());
        if (auto* ledger = qobject_cast<tally::accounts::LedgerForm*>(w)) {
            QCOMPARE(ledger->grid()->viewCurrentRow(), lands - 1);
        }
    }

    // The record keys work from the keypad too (its Home, End, Page Up and Page Down with Num
    // Lock off), which the key events mark as the keypad's.
    void recordKeysFromTheKeypad() {
        Form* w = f_.open(QStringLiteral("frmVendors"));
        QVERIFY(w != nullptr);
        DataControl* d = dataControl(w);
        auto* box = child<QLineEdit>(w, QStringLiteral("txtFields_1"));
        QVERIFY(box != nullptr);
        box->setFocus();
        const Qt::KeyboardModifiers keypad = Qt::ControlModifier | Qt::KeypadModifier;
        const QList<QPair<Qt::Key, int>> steps = {
            {Qt::Key_End, 5}, {Qt::Key_PageUp, 4}, {Qt::Key_Home, 1}, {Qt::Key_PageDown, 2}};
        for (const auto& [key, lands] : steps) {
            QTest::keyClick(box, key, keypad);
            QCOMPARE(d->caption(), QStringLiteral("Record: %1").arg(lands));
        }
        QVERIFY(f_.platform->messages.isEmpty());
    }

    // The notes pane keeps Ctrl+Home and Ctrl+End for its own text: the record stays.
    void notesKeepTheirOwnCtrlHomeAndEnd() {
        Form* w = f_.open(QStringLiteral("frmVendors"));
        auto* notes = child<QTextEdit>(w, QStringLiteral("RichTextBox1"));
        notes->setFocus();
        QTest::keyClicks(notes, QStringLiteral("first line"));
        QTest::keyClick(notes, Qt::Key_Return);
        QTest::keyClicks(notes, QStringLiteral("second"));
        const int end = notes->textCursor().position();
        QTest::keyClick(notes, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(notes->textCursor().position(), 0);
        QTest::keyClick(notes, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(notes->textCursor().position(), end);
        QCOMPARE(dataControl(w)->caption(), QStringLiteral("Record: 1"));
    }

    // A grid cell still being edited is an edit of the record the key leaves: it is stored.
    void recordKeyStoresAnOpenGridCell() {
        auto* w =
            qobject_cast<tally::accounts::LedgerForm*>(f_.open(QStringLiteral("frmchecking")));
        QVERIFY(w != nullptr);
        QVERIFY(w->dataControl()->userMoveTo(1));
        tally::accounts::testing::typeIntoCell(w->grid(), 1, 3, QStringLiteral("Cell bank"), true);
        QLineEdit* editor = openCellEditor(w->grid());
        QVERIFY(editor != nullptr);
        QTest::keyClick(editor, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(w->dataControl()->caption(), QStringLiteral("Record: 3"));
        QCOMPARE(
            f_.folder->stored(QStringLiteral("checking"), QStringLiteral("BANK_NAME")).value(1),
            QStringLiteral("Cell bank"));
    }

    // Esc drops what the record holds unwritten: the boxes and the grid row show the stored
    // record again, a record begun by Add goes and the record before it comes back. Nothing is
    // written, nothing is asked, the form stays open and the focus where it was.
    void escUndoesTheRecord_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("add");
        QTest::newRow("editor, an edited record") << "frmVendors" << false;
        QTest::newRow("editor, a record begun by Add") << "frmInvent" << true;
        QTest::newRow("ledger, an edited record") << "frmchecking" << false;
        QTest::newRow("ledger, a record begun by Add") << "frmloans" << true;
        QTest::newRow("ledger without new rows, a record begun by Add") << "frmpayroll" << true;
    }
    void escUndoesTheRecord() {
        QFETCH(QString, form);
        QFETCH(bool, add);
        Form* w = f_.open(form);
        QVERIFY(w != nullptr);
        DataControl* d = dataControl(w);
        const auto* table = tally::data::tableForForm(form);
        const QList<QStringList> before = f_.folder->records(table->table);
        auto* grid = w->findChild<tally::accounts::LedgerGrid*>();
        const int rowsBefore = grid != nullptr ? grid->model()->rowCount() : 0;
        QVERIFY(d->userMoveTo(2));
        if (add) {
            QTest::mouseClick(child(w, QStringLiteral("cmdAdd")), Qt::LeftButton);
            QVERIFY(d->recordset()->isNew());
        }
        auto* box = child<QLineEdit>(w, QStringLiteral("txtFields_1"));
        retype(box, QStringLiteral("never stored"));
        if (grid != nullptr && !add) {
            QCOMPARE(grid->model()->index(2, 2).data().toString(), QStringLiteral("never stored"));
        }

        QTest::keyClick(box, Qt::Key_Escape);
        QVERIFY(w->isVisible());
        QCOMPARE(focusName(w), QStringLiteral("txtFields_1"));
        QCOMPARE(d->caption(), QStringLiteral("Record: 3"));
        QVERIFY(!d->recordset()->isNew());
        QVERIFY(!d->recordset()->isDirty());
        QCOMPARE(box->text(), before[2][1]);
        if (grid != nullptr) {
            QCOMPARE(grid->model()->rowCount(), rowsBefore);
            QCOMPARE(grid->viewCurrentRow(), 2);
            // The grid's columns start with NUMBER (not bound to a box) on the ledgers with one.
            const int column = grid->model()->fieldOf(1) == table->fields[1].name ? 1 : 2;
            QCOMPARE(grid->model()->index(2, column).data().toString(), before[2][1]);
        }
        QCOMPARE(f_.folder->records(table->table), before);
        QVERIFY(f_.platform->messages.isEmpty());

        // Moving on now moves without writing anything.
        QTest::keyClick(box, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(d->caption(), QStringLiteral("Record: 4"));
        QCOMPARE(f_.folder->records(table->table), before);
    }

    // After a write the table refused, Esc is the way back: the stored value returns and so
    // does the pointer, and the next move goes without a message.
    void escAfterARefusedWrite_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("field");
        // Vendors' PHONE takes 24 characters in the box but only 5 in this table; checking's
        // ACCT_# 20 in the box, 8 in the ledger test table.
        QTest::newRow("editor") << "frmVendors" << 5;
        QTest::newRow("ledger") << "frmchecking" << 1;
    }
    void escAfterARefusedWrite() {
        QFETCH(QString, form);
        QFETCH(int, field);
        if (form == QLatin1String("frmVendors")) {
            QVERIFY(f_.folder->createTable(QStringLiteral("Vendors"),
                                           {{"V1", "", "", "", "", "11111"},
                                            {"V2", "", "", "", "", "22222"},
                                            {"V3", "", "", "", "", "33333"}},
                                           {{QStringLiteral("PHONE"), 5}}));
        }
        Form* w = f_.open(form);
        QVERIFY(w != nullptr);
        DataControl* d = dataControl(w);
        const auto* table = tally::data::tableForForm(form);
        const QList<QStringList> before = f_.folder->records(table->table);
        QVERIFY(d->userMoveTo(1));
        auto* box = child<QLineEdit>(w, QStringLiteral("txtFields_%1").arg(field));
        retype(box, QStringLiteral("123456789012"));

        QTest::keyClick(box, Qt::Key_PageDown, Qt::ControlModifier);
        QVERIFY(!f_.platform->messages.isEmpty());
        QCOMPARE(d->caption(), QStringLiteral("Record: 2"));
        QCOMPARE(Forms::instance().screenPointer(), tally::forms::kPointerHourglass);
        const qsizetype messages = f_.platform->messages.size();

        QTest::keyClick(box, Qt::Key_Escape);
        QCOMPARE(Forms::instance().screenPointer(), tally::forms::kPointerDefault);
        QCOMPARE(box->text(), before[1][field]);
        QCOMPARE(d->caption(), QStringLiteral("Record: 2"));
        QTest::keyClick(box, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(d->caption(), QStringLiteral("Record: 3"));
        QCOMPARE(f_.platform->messages.size(), messages);
        QCOMPARE(f_.folder->records(table->table), before);
    }

    // On a ledger the first Esc in a cell being edited cancels only that cell; the next undoes
    // the record; with nothing left to undo Esc closes the ledger as its Close does.
    void ledgerEscStepsBackOneLevelAtATime() {
        auto* w = qobject_cast<tally::accounts::LedgerForm*>(f_.open(QStringLiteral("frminvest")));
        QVERIFY(w != nullptr);
        const QString stored = w->dataControl()->value(QStringLiteral("TYPE"));
        retype(w->field(2), QStringLiteral("typed in the box"));
        tally::accounts::testing::typeIntoCell(w->grid(), 0, 3, QStringLiteral("in the cell"),
                                               true);
        QLineEdit* editor = openCellEditor(w->grid());
        QVERIFY(editor != nullptr);

        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(openCellEditor(w->grid()) == nullptr);
        QCOMPARE(w->dataControl()->value(QStringLiteral("PRICE")), QStringLiteral("PRICE 1"));
        QCOMPARE(w->dataControl()->value(QStringLiteral("TYPE")),
                 QStringLiteral("typed in the box"));
        QVERIFY(w->isVisible());

        QTest::keyClick(w->grid()->view(), Qt::Key_Escape);
        QCOMPARE(w->field(2)->text(), stored);
        QVERIFY(w->isVisible());

        QTest::keyClick(w->grid()->view(), Qt::Key_Escape);
        QVERIFY(w->isHidden());
        QVERIFY(Forms::instance().find(QStringLiteral("Form3"))->isVisible());
        QVERIFY(!f_.main()->isEnabled());
        QVERIFY(f_.platform->messages.isEmpty());
    }

    // With nothing to undo: an editor stays as it is; a ledger and the chooser run their
    // Close (the chooser's gives control back to the main window).
    void escWithNothingToUndo_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("mainEnabled");
        QTest::newRow("editor stays") << "frmSales" << false << false;
        QTest::newRow("ledger closes") << "frmpayroll" << true << false;
        QTest::newRow("chooser closes") << "Form3" << true << true;
    }
    void escWithNothingToUndo() {
        QFETCH(QString, form);
        QFETCH(bool, closes);
        QFETCH(bool, mainEnabled);
        Form* w = f_.open(form);
        QVERIFY(w != nullptr);
        QWidget* target = w->focusWidget() != nullptr ? w->focusWidget() : w;
        QTest::keyClick(target, Qt::Key_Escape);
        QCOMPARE(w->isHidden(), closes);
        QCOMPARE(f_.main()->isEnabled(), mainEnabled);
        if (DataControl* d = dataControl(w)) {
            QCOMPARE(d->caption(), QStringLiteral("Record: 1"));
        }
        QVERIFY(f_.platform->messages.isEmpty());
    }

    // After Add, by its button or by Alt+A, typing goes into the new record's first box,
    // whichever box or button was used last: "Bert Brown, Tab, Tab, Shelbyville" fills the
    // first and the third box on every editor and ledger. Alt+A presses Add at once, so that
    // what is typed right after it is not typed before it.
    void addPutsTheTypingInTheFirstBox_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("byKey");
        QStringList forms;
        for (const auto& d : tally::records::editorDesigns()) {
            forms << d.form;
        }
        for (const auto& d : tally::accounts::ledgerDesigns()) {
            forms << d.form;
        }
        for (const QString& form : forms) {
            QTest::addRow("%s, Add clicked", qPrintable(form)) << form << false;
            QTest::addRow("%s, Alt+A", qPrintable(form)) << form << true;
        }
    }
    void addPutsTheTypingInTheFirstBox() {
        QFETCH(QString, form);
        QFETCH(bool, byKey);
        Form* w = f_.open(form);
        QVERIFY(w != nullptr);
        DataControl* d = dataControl(w);
        const int boxes = static_cast<int>(tally::data::tableForForm(form)->fields.size());
        // The last box was in use.
        child(w, QStringLiteral("txtFields_%1").arg(boxes - 1))->setFocus();
        if (byKey) {
            // Access keys work in the active window.
            QVERIFY(QTest::qWaitForWindowActive(w));
            QTest::keyClick(w->focusWidget(), Qt::Key_A, Qt::AltModifier);
            QVERIFY(d->recordset()->isNew());
        } else {
            QTest::mouseClick(child(w, QStringLiteral("cmdAdd")), Qt::LeftButton);
            QVERIFY(d->recordset()->isNew());
        }
        QCOMPARE(focusName(w), QStringLiteral("txtFields_0"));
        QTest::keyClicks(w->focusWidget(), QStringLiteral("Bert Brown"));
        QTest::keyClick(w->focusWidget(), Qt::Key_Tab);
        QTest::keyClick(w->focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(w->focusWidget(), QStringLiteral("Shelbyville"));
        QCOMPARE(child<QLineEdit>(w, QStringLiteral("txtFields_0"))->text(),
                 QStringLiteral("Bert Brown"));
        QCOMPARE(child<QLineEdit>(w, QStringLiteral("txtFields_2"))->text(),
                 QStringLiteral("Shelbyville"));
        QCOMPARE(d->caption(), tally::data::kNewRecordCaption);
    }

    // Enter on a focused button presses it, as Space does.
    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("button");
        QTest::newRow("editor's Add") << "frmAppoint"
                                      << "cmdAdd";
        QTest::newRow("chooser's Payroll") << "Form3"
                                           << "Command2";
    }
    void enterPressesTheFocusedButton() {
        QFETCH(QString, form);
        QFETCH(QString, button);
        Form* w = f_.open(form);
        QVERIFY(w != nullptr);
        QWidget* b = child(w, button);
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Return);
        if (DataControl* d = dataControl(w)) {
            QVERIFY(d->recordset()->isNew());
        } else {
            Form* payroll = Forms::instance().find(QStringLiteral("frmpayroll"));
            QVERIFY(payroll != nullptr && payroll->isVisible());
        }
    }

    // Tab goes once round every control a form has, in a reading order: the boxes in field
    // order, the buttons in their row's order, then the notes pane or the grid; Shift+Tab the
    // other way. The notes pane types a tab and the grid goes from cell to cell, so Ctrl+Tab
    // and Ctrl+Shift+Tab go on from them.
    void tabGoesRoundTheForm_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("order");
        auto boxes = [](int n) {
            QStringList names;
            for (int i = 0; i < n; ++i) {
                names << QStringLiteral("txtFields_%1").arg(i);
            }
            return names;
        };
        const QStringList editorRow = {"cmdAdd", "cmdDelete", "cmdRefresh", "cmdUpdate"};
        const QStringList ledgerRow = {"cmdAdd",    "cmdDelete", "cmdRefresh",
                                       "cmdUpdate", "cmdClose",  "DBGrid1View"};
        QTest::newRow("Vendors") << "frmVendors"
                                 << boxes(6) + editorRow +
                                        QStringList{"cmdClose", "Command1", "RichTextBox1"};
        QTest::newRow("Contacts: print and close swap names")
            << "frmcontacts"
            << boxes(6) + editorRow + QStringList{"Command1", "cmdClose", "RichTextBox1"};
        QTest::newRow("Income: calculators left to right, then Close")
            << "frmIncome"
            << boxes(5) + editorRow + QStringList{"cmdClose", "Command4", "Command3",
                                                  "Command2", "Command1", "RichTextBox1"};
        QTest::newRow("Expenses") << "frmExpenses"
                                  << boxes(5) + editorRow + QStringList{"cmdClose", "Command2",
                                                                        "Command3", "Command4",
                                                                        "Command1", "RichTextBox1"};
        // Fill Balances, on the ledgers that keep balances, before the grid.
        QStringList balancesRow = ledgerRow;
        balancesRow.insert(balancesRow.size() - 1, QStringLiteral("cmdFillBalances"));
        QTest::newRow("checking ledger") << "frmchecking" << boxes(7) + balancesRow;
        QTest::newRow("payroll ledger") << "frmpayroll" << boxes(5) + ledgerRow;
        QTest::newRow("chooser") << "Form3"
                                 << QStringList{"Command1", "Command2", "Command3", "Command4",
                                                "Command5"};
        QTest::newRow("four-box calculator: boxes, Add, Clear, Close")
            << "Form4"
            << QStringList{"Text1", "Text2", "Text3", "Text4", "Command2", "Command3", "Command1"};
        QTest::newRow("three-box calculator")
            << "Form8"
            << QStringList{"Text1", "Text2", "Text3", "Command3", "Command2", "Command1"};
        QTest::newRow("main window toolbar, left to right")
            << "Form1"
            << QStringList{"SSCommand1",  "SSCommand2",  "SSCommand3", "SSCommand4", "SSCommand10",
                           "SSCommand5",  "SSCommand6",  "SSCommand7", "SSCommand8", "SSCommand9",
                           "SSCommand11", "SSCommand12", "SSCommand13"};
    }
    void tabGoesRoundTheForm() {
        QFETCH(QString, form);
        QFETCH(QStringList, order);
        Form* w = f_.open(form);
        QVERIFY(w != nullptr);
        auto keepsTab = [](const QString& name) {
            return name == QLatin1String("RichTextBox1") || name == QLatin1String("DBGrid1View");
        };
        child(w, order.front())->setFocus();
        QCOMPARE(focusName(w), order.front());
        for (int i = 1; i <= order.size(); ++i) {
            const QString at = focusName(w);
            if (keepsTab(at)) {
                QTest::keyClick(w->focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
            } else {
                QTest::keyClick(w->focusWidget(), Qt::Key_Tab);
            }
            QCOMPARE(focusName(w), order[i % order.size()]);
        }
        for (int i = order.size() - 1; i >= 0; --i) {
            if (keepsTab(focusName(w))) {
                QTest::keyClick(w->focusWidget(), Qt::Key_Backtab,
                                Qt::ControlModifier | Qt::ShiftModifier);
            } else {
                QTest::keyClick(w->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            }
            QCOMPARE(focusName(w), order[i]);
        }
    }

    // In the notes pane Tab types a tab; in the grid it goes on to the next cell.
    void notesAndGridKeepTab() {
        Form* editor = f_.open(QStringLiteral("frmVendors"));
        auto* notes = child<QTextEdit>(editor, QStringLiteral("RichTextBox1"));
        notes->setFocus();
        QTest::keyClicks(notes, QStringLiteral("a"));
        QTest::keyClick(notes, Qt::Key_Tab);
        QTest::keyClicks(notes, QStringLiteral("b"));
        QCOMPARE(focusName(editor), QStringLiteral("RichTextBox1"));
        QCOMPARE(notes->toPlainText(), QStringLiteral("a\tb"));
        QTest::mouseClick(child(editor, QStringLiteral("Command1")), Qt::LeftButton);

        auto* ledger =
            qobject_cast<tally::accounts::LedgerForm*>(f_.open(QStringLiteral("frmloans")));
        QAbstractItemView* view = ledger->grid()->view();
        view->setFocus();
        view->setCurrentIndex(ledger->grid()->viewIndex(0, 0));
        QTest::keyClick(view, Qt::Key_Tab);
        QCOMPARE(focusName(ledger), QStringLiteral("DBGrid1View"));
        QCOMPARE(view->currentIndex().column(), 1);
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
