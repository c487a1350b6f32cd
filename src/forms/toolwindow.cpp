/*
 * Ties a modeless dialog to its owner widget. The constructor starts watching the owner's events,
 * so that hiding the owner hides the dialog, and placement works out a spot beside the owner's
 * frame on the owner's screen.
 */
#include "forms/toolwindow.h"

#include <QEvent>
#include <QScreen>

#include "forms/keys.h"

namespace tally::forms {

OwnedToolWindow::OwnedToolWindow(QWidget* owner, const QString& objectName, const QString& title,
                                 const QString& helpSection, Qt::WindowFlags flags)
    : QDialog(owner), owner_(owner) {
    setObjectName(objectName);
    // Changing the flags hides a window that is showing, so this comes before the first show.
    setWindowFlags(flags);
    setWindowTitle(title);
    setAccessibleName(title);
    setHelpSection(this, helpSection);
    setModal(false);
    owner->installEventFilter(this);
}

void OwnedToolWindow::placeBesideOwner(QSize size, int gap, const QList<Beside>& sides,
                                       bool coverLeast) {
    if (!owner_) {
        return;
    }
    const QScreen* screen = owner_->screen();
    if (screen == nullptr) {
        return;
    }
    const QRect room = screen->availableGeometry();
    const QRect owner = owner_->frameGeometry();
    const QList<QPoint> places = placesBeside(owner, size, gap, sides);
    if (coverLeast) {
        move(leastCovering(places, size, room, owner));
    } else if (const std::optional<QPoint> at = firstFitting(places, size, room)) {
        move(*at);
    }
}

bool OwnedToolWindow::eventFilter(QObject* watched, QEvent* event) {
    // The window goes with its form: hidden when the form is (its Close).
    if (event->type() == QEvent::Hide && watched == owner_) {
        hide();
    }
    // The owner's event goes on to the base class instead of being consumed, so the owner still
    // handles its own hide.
    return QDialog::eventFilter(watched, event);
}

}  // namespace tally::forms
