// A modeless tool window that belongs to a form (Find, List, Deleted Records): the form's child
// and so a transient window of it, named by its objectName as the form's only one of its kind,
// hidden when the form hides (its Close), and closed by Esc as any dialog. It is placed beside
// its form rather than over it.
#pragma once

#include <QDialog>
#include <QPointer>

#include "forms/placement.h"

namespace tally::forms {

// A small tool window: a title and a close box, no minimize or maximize, no resizing.
inline constexpr Qt::WindowFlags kToolWindowFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

class OwnedToolWindow : public QDialog {
    Q_OBJECT
public:
    // Titled `title` (its accessible name too); F1 opens the guide at `helpSection`.
    OwnedToolWindow(QWidget* owner, const QString& objectName, const QString& title,
                    const QString& helpSection, Qt::WindowFlags flags = kToolWindowFlags);

protected:
    // The form; nullptr once it is gone. Held as a widget, which the form still is while it is
    // destroyed and hides for the last time.
    QWidget* owner() const { return owner_; }

    // Moves the window beside its form, on the first of `sides` where the form's screen has
    // room for `size` (the window with its frame) `gap` pixels off. Where none has, it stays
    // where it is, or with `coverLeast` goes where, kept on the screen, it covers the least of
    // the form.
    void placeBesideOwner(QSize size, int gap, const QList<Beside>& sides, bool coverLeast = false);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> owner_;
};

// The tool window of that type and objectName that `owner` has, else nullptr.
template <typename W>
W* toolWindowOf(const QWidget* owner, const QString& objectName) {
    return owner->findChild<W*>(objectName, Qt::FindDirectChildrenOnly);
}

}  // namespace tally::forms
