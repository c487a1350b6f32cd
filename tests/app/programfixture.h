// The whole program's forms as it registers them, over a data folder with a table for every
// data form, each form opened the way the user reaches it.
#pragma once

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <QTest>
#include <memory>

#include "accounts/ledgerdesigns.h"
#include "accounts/ledgerfixture.h"
#include "app/program.h"
#include "calculators/designs.h"
#include "data/catalogue.h"
#include "forms/form.h"
#include "records/designs.h"
#include "shell/launch.h"
#include "shell/mainwindow.h"
#include "shell/shell.h"
#include "support/datafolder.h"
#include "support/lookup.h"
#include "support/testplatform.h"

namespace programtest {

using tally::forms::Form;
using tally::forms::Forms;

// Every form of the program by registry name: the main window, the About box, the ten record
// editors, the chooser, the four ledgers and the six calculators.
inline QStringList allForms() {
    QStringList forms{QStringLiteral("Form1"), QStringLiteral("Form2")};
    for (const auto& d : tally::records::editorDesigns()) {
        forms << d.form;
    }
    forms << QStringLiteral("Form3");
    for (const auto& d : tally::accounts::ledgerDesigns()) {
        forms << d.form;
    }
    for (const auto& d : tally::calculators::calculatorDesigns()) {
        forms << d.form;
    }
    return forms;
}

struct ProgramFixture {
    std::unique_ptr<tally::testsupport::DataFolder> folder;
    tally::testsupport::TestPlatform* platform = nullptr;

    void init() {
        platform = &tally::testsupport::TestPlatform::install();
        folder = std::make_unique<tally::testsupport::DataFolder>();
        QVERIFY(folder->isValid());
        Forms::instance().reset();
        tally::app::setUpProgram();
    }

    void cleanup() {
        Forms::instance().reset();
        tally::shell::setBeforeExitHook({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        folder.reset();
    }

    // The table of a data form with `rows` records, unless it is there: an editor's first
    // field reads "<table> 1", "<table> 2", ..., a ledger's as the ledger tests make them.
    bool createTable(const QString& form, int rows) {
        const tally::data::FormTable* table = tally::data::tableForForm(form);
        if (table == nullptr || QFileInfo::exists(folder->tablePath(table->table))) {
            return true;
        }
        if (table->kind == tally::data::FormKind::Ledger) {
            return tally::accounts::testing::createLedger(*folder, form, rows);
        }
        QList<QStringList> values;
        for (int i = 1; i <= rows; ++i) {
            values << QStringList{QStringLiteral("%1 %2").arg(table->table).arg(i)};
        }
        return folder->createTable(table->table, values);
    }

    tally::shell::MainWindow* main() const {
        return Forms::instance().find<tally::shell::MainWindow>(QStringLiteral("Form1"));
    }

    // Opens `form` as the user does: the main window first; an editor or the chooser from it,
    // a ledger from the chooser's button, a calculator from its editor's button, the About
    // box from the Help menu. A data form's table gets `rows` records unless it is there.
    Form* open(const QString& form, int rows = 5) {
        Forms::instance().show(QStringLiteral("Form1"));
        tally::shell::MainWindow* mainWindow = main();
        if (form == QLatin1String("Form1")) {
            return mainWindow;
        }
        if (form == QLatin1String("Form2")) {
            mainWindow->about();
            return Forms::instance().find(form);
        }
        if (!createTable(form, rows)) {
            return nullptr;
        }
        if (form == QLatin1String("Form3") ||
            tally::testsupport::findBy(tally::accounts::ledgerDesigns(),
                                       &tally::accounts::LedgerDesign::form, form) != nullptr) {
            mainWindow->launch(tally::shell::kAccountChooser, tally::shell::LaunchKind::Chooser);
            if (form == QLatin1String("Form3")) {
                return Forms::instance().find(form);
            }
            Forms::instance().show(form);
            return Forms::instance().find(form);
        }
        if (tally::testsupport::findBy(tally::records::editorDesigns(),
                                       &tally::records::EditorDesign::form, form) != nullptr) {
            mainWindow->launch(form, tally::shell::LaunchKind::Full);
            return Forms::instance().find(form);
        }
        for (const auto& editor : tally::records::editorDesigns()) {
            for (const auto& b : editor.buttons) {
                if (b.calculator == form) {
                    Form* e = open(editor.form, rows);
                    if (e == nullptr) {
                        return nullptr;
                    }
                    e->findChild<QAbstractButton*>(b.name)->click();
                    return Forms::instance().find(form);
                }
            }
        }
        return nullptr;
    }
};

}  // namespace programtest
