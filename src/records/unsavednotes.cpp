/*
 * Decides whether the program may end while notes panes hold changes that are not in a file. One
 * scan picks the loaded editors whose documents are marked modified; the public functions give
 * their titles or put a single question about them all and act on the answer. Nothing is
 * remembered between calls, so each one sees the modified marks as they are at that moment.
 */
#include "records/unsavednotes.h"

#include <QList>
#include <QTextDocument>
#include <QTextEdit>

#include "forms/commondialog.h"
#include "forms/form.h"
#include "forms/platform.h"
#include "records/designs.h"
#include "records/recordeditor.h"

namespace tally::records {

namespace {

QList<RecordEditor*> editorsToSave() {
    QList<RecordEditor*> editors;
    for (const EditorDesign& design : editorDesigns()) {
        auto* editor = forms::Forms::instance().find<RecordEditor>(design.form);
        // An editor whose form is not loaded is not found and so is skipped.
        if (editor != nullptr && editor->notesPane()->document()->isModified()) {
            editors << editor;
        }
    }
    return editors;
}

// "Vendors", "Vendors and Customers", "Vendors, Customers and Sales".
QString listed(const QStringList& names) {
    // With one name the join gives that name alone, and with none an empty string, so constLast
    // below is not called on an empty list.
    if (names.size() < 2) {
        return names.join(QString());
    }
    return QStringList(names.mid(0, names.size() - 1)).join(QStringLiteral(", ")) +
           QStringLiteral(" and ") + names.constLast();
}

QString questionText(const QStringList& names, bool sessionEnding) {
    const QString which =
        names.size() == 1
            ? QStringLiteral("The notes of %1 have changes that are not saved to a file.")
            : QStringLiteral("The notes of %1 have changes that are not saved to files.");
    const QString ask =
        sessionEnding
            ? QStringLiteral("Your desktop session is being saved or ended. Save them now?")
            : QStringLiteral("Save them before Tallymoor ends?");
    return which.arg(listed(names)) + QStringLiteral("\n\n") + ask +
           QStringLiteral("\n\nDiscard lets them go; Cancel keeps Tallymoor running.");
}

// The window the user is in: the window last in over the main window, else the main window.
QWidget* askingWindow() {
    auto& forms = forms::Forms::instance();
    forms::Form* main = forms.find(forms.mainForm());
    if (main == nullptr) {
        return nullptr;
    }
    QWidget* front = forms.frontmostOwnedBy(*main);
    return front != nullptr ? front : main;
}

}  // namespace

QStringList editorsWithUnsavedNotes() {
    QStringList names;
    for (const RecordEditor* editor : editorsToSave()) {
        names << editor->design().title.caption;
    }
    return names;
}

bool settleUnsavedNotes(bool sessionEnding) {
    // The editors are fixed before the question is put, and the saves below run over this same
    // list.
    const QList<RecordEditor*> editors = editorsToSave();
    if (editors.isEmpty()) {
        return true;
    }
    const forms::SaveChoice choice = forms::Platform::instance().askToSave(
        askingWindow(), questionText(editorsWithUnsavedNotes(), sessionEnding),
        QStringLiteral("Tallymoor"));
    switch (choice) {
        case forms::SaveChoice::Discard:
            return true;
        case forms::SaveChoice::Cancel:
            return false;
        case forms::SaveChoice::Save:
            break;
    }
    for (RecordEditor* editor : editors) {
        // With several panes to save in turn, each dialog says whose notes it saves.
        forms::CommonDialog* dialog = editor->fileDialogs();
        // The title is put back right after the save and before its result is tested, so a
        // cancelled save leaves the dialog's own title in place too.
        const QString title = dialog->dialogTitle;
        dialog->dialogTitle =
            QStringLiteral("Save the notes of %1").arg(editor->design().title.caption);
        const bool saved = editor->saveText();
        dialog->dialogTitle = title;
        if (!saved) {
            // Stops at the first pane that was not saved; panes saved before it stay saved, and
            // the later ones are not tried.
            return false;
        }
    }
    return true;
}

}  // namespace tally::records
