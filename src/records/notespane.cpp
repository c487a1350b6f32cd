#include "records/notespane.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

#include <memory>

#include "forms/platform.h"
#include "records/rtf/docprops.h"
#include "records/rtf/rtf.h"

namespace tally::records {
namespace {

// The images that the pictures in `in` show, from `from`'s resources into `to`'s: resources
// do not travel with a copied fragment.
void copyImages(const QTextDocument& in, const QTextDocument& from, QTextDocument* to) {
    for (QTextBlock b = in.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat()) {
                continue;
            }
            const QUrl name(f.toImageFormat().name());
            const QVariant image = from.resource(QTextDocument::ImageResource, name);
            if (image.isValid()) {
                to->addResource(QTextDocument::ImageResource, name, image);
            }
        }
    }
}

// Whether the pane's layout has come to b yet: it lays a long note out in the background.
bool laidOut(const QTextBlock& b) {
    return b.layout() != nullptr && b.layout()->lineCount() > 0;
}

// Whether b is the paragraph right after a table.
bool followsTable(const QTextBlock& b) {
    const QTextFrame* f = b.document()->frameAt(b.position() - 1);
    while (f != nullptr && f->lastPosition() + 1 != b.position()) {
        f = f->parentFrame();
    }
    return qobject_cast<const QTextTable*>(f) != nullptr;
}

}  // namespace

NotesPane::NotesPane(QWidget* parent) : QTextEdit(parent) {
    setAccessibleName(QStringLiteral("Notes"));
    setAcceptRichText(true);
    rtf::registerObjectHandlers(document());
}

const QStringList& NotesPane::rtfMimeTypes() {
    static const QStringList types{QStringLiteral("text/rtf"), QStringLiteral("application/rtf"),
                                   QStringLiteral("text/richtext")};
    return types;
}

Status NotesPane::openFile(const QString& path) {
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(document()->defaultFont());
    doc->setIndentWidth(document()->indentWidth());
    doc->setDocumentMargin(document()->documentMargin());
    std::unique_ptr<forms::Progress> window;
    bool cancelled = false;
    const Status s = rtf::loadFile(path, doc.get(), [&](qint64 done, qint64 total) {
        if (!window) {
            window = forms::Platform::instance().progress(
                this, QStringLiteral("Open Text"),
                QStringLiteral("Reading %1").arg(QFileInfo(path).fileName()), total);
        }
        cancelled = !window->step(done);
        return !cancelled;
    });
    window.reset();
    if (!s.ok()) {
        return cancelled ? Status::OK() : s;
    }
    // Registered before the pane lays the document out; a document without a page size
    // lays nothing out yet.
    rtf::registerObjectHandlers(doc.get());
    // The earlier document goes: Qt deletes the one it made as setDocument drops it, and
    // this pane deletes one it gave itself.
    QTextDocument* old = document();
    const bool ours = old->parent() == this;
    doc->setParent(this);
    setDocument(doc.release());
    if (ours) {
        delete old;
    }
    moveCursor(QTextCursor::Start);
    return Status::OK();
}

// Writes `which` only when it returns true, so callers must not read it after false.
bool NotesPane::toggleFor(const QKeyEvent* e, Toggle* which) {
    if (e->matches(QKeySequence::Bold)) {
        *which = Toggle::Bold;
    } else if (e->matches(QKeySequence::Italic)) {
        *which = Toggle::Italic;
    } else if (e->matches(QKeySequence::Underline)) {
        *which = Toggle::Underline;
    } else {
        return false;
    }
    return true;
}

// The pane takes its keys before any window shortcut does.
bool NotesPane::event(QEvent* e) {
    // Accepting the override makes Qt deliver the combination as an ordinary key press, which
    // keyPressEvent then handles, instead of firing a shortcut bound to the same keys.
    if (e->type() == QEvent::ShortcutOverride) {
        Toggle which;
        if (toggleFor(static_cast<QKeyEvent*>(e), &which)) {
            e->accept();
            return true;
        }
    }
    return QTextEdit::event(e);
}

void NotesPane::keyPressEvent(QKeyEvent* e) {
    Toggle which;
    if (!isReadOnly() && toggleFor(e, &which)) {
        toggle(which);
        e->accept();
        return;
    }
    if (stepAcrossTablePart(e)) {
        e->accept();
        return;
    }
    if ((e->matches(QKeySequence::MoveToEndOfDocument) ||
         e->matches(QKeySequence::SelectEndOfDocument)) &&
        !layOutToEnd()) {
        e->accept();
        return;
    }
    QTextEdit::keyPressEvent(e);
}

// Ctrl+End before the pane has laid a long note out whole: Qt lays it out down to its end
// first, which takes seconds. Laid out here in steps, it shows its progress past a second, and
// Cancel leaves the cursor where it was. False after a Cancel.
bool NotesPane::layOutToEnd() {
    QTextDocument* doc = document();
    const QTextBlock last = doc->lastBlock();
    if (laidOut(last)) {
        return true;
    }
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const int end = doc->characterCount();
    const int step = std::max(4096, end / 100);
    const std::unique_ptr<forms::Progress> window = forms::Platform::instance().progress(
        this, this->window()->windowTitle(), QStringLiteral("Laying out the notes"), end);
    // Each paragraph asked for lays the note out down to it; those laid out already cost nothing.
    for (int at = std::min(step, end - 1);; at = std::min(at + step, end - 1)) {
        layout->blockBoundingRect(doc->findBlock(at));
        if (laidOut(last) || at == end - 1) {
            return true;
        }
        if (!window->step(at)) {
            return false;
        }
    }
}

// Up from a part's first row or Down from its last, out of a cell's first or last line, go to
// the same column of the part before or after, where the cursor's x falls in the cell's last or
// first line; Qt would step to the joint, which the cursor skips, and so to the part's last or
// first cell. False where the key is no such step.
bool NotesPane::stepAcrossTablePart(const QKeyEvent* e) {
    const bool down = e->key() == Qt::Key_Down;
    if ((!down && e->key() != Qt::Key_Up) ||
        (e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != 0) {
        return false;
    }
    QTextCursor cursor = textCursor();
    QTextTable* part = cursor.currentTable();
    const QTextLayout* layout = cursor.block().layout();
    if (part == nullptr || layout == nullptr) {
        return false;
    }
    const QTextTableCell cell = part->cellAt(cursor);
    const QTextLine line = layout->lineForTextPosition(cursor.positionInBlock());
    QTextDocument* doc = document();
    QTextTable* next = nullptr;
    QTextTableCell target;
    if (down) {
        if (cell.row() + cell.rowSpan() != part->rows() ||
            cursor.block() != cell.lastCursorPosition().block() ||
            (line.isValid() && line.lineNumber() + 1 < layout->lineCount())) {
            return false;
        }
        next = rtf::continuationAfter(doc->findBlock(part->lastPosition() + 1));
        if (next != nullptr) {
            target = next->cellAt(0, std::min(cell.column(), next->columns() - 1));
        }
    } else {
        if (cell.row() != 0 || cursor.block() != cell.firstCursorPosition().block() ||
            (line.isValid() && line.lineNumber() > 0)) {
            return false;
        }
        next = rtf::partBefore(doc->findBlock(part->firstPosition() - 1));
        if (next != nullptr) {
            target = next->cellAt(next->rows() - 1, std::min(cell.column(), next->columns() - 1));
        }
    }
    if (!target.isValid()) {
        return false;
    }
    // The x the cursor is at, in the line it goes to.
    const QTextBlock to =
        down ? target.firstCursorPosition().block() : target.lastCursorPosition().block();
    const QRectF toRect = doc->documentLayout()->blockBoundingRect(to);
    const qreal x = cursorRect(cursor).x() + horizontalScrollBar()->value() - toRect.x();
    int position = down ? to.position() : to.position() + to.length() - 1;
    if (const QTextLayout* l = to.layout(); l != nullptr && l->lineCount() > 0) {
        const QTextLine toLine = l->lineAt(down ? 0 : l->lineCount() - 1);
        position = to.position() + toLine.xToCursor(x);
    }
    cursor.setPosition(position, (e->modifiers() & Qt::ShiftModifier) != 0
                                     ? QTextCursor::KeepAnchor
                                     : QTextCursor::MoveAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

void NotesPane::mousePressEvent(QMouseEvent* e) {
    const std::unique_ptr<QMouseEvent> moved = onContent(e);
    QTextEdit::mousePressEvent(moved ? moved.get() : e);
    e->setAccepted(moved ? moved->isAccepted() : e->isAccepted());
}

void NotesPane::mouseMoveEvent(QMouseEvent* e) {
    // Hovering selects nothing: only a drag goes to the content.
    const std::unique_ptr<QMouseEvent> moved =
        e->buttons() != Qt::NoButton ? onContent(e) : nullptr;
    QTextEdit::mouseMoveEvent(moved ? moved.get() : e);
    e->setAccepted(moved ? moved->isAccepted() : e->isAccepted());
}

void NotesPane::mouseReleaseEvent(QMouseEvent* e) {
    const std::unique_ptr<QMouseEvent> moved = onContent(e);
    QTextEdit::mouseReleaseEvent(moved ? moved.get() : e);
    e->setAccepted(moved ? moved->isAccepted() : e->isAccepted());
}

void NotesPane::mouseDoubleClickEvent(QMouseEvent* e) {
    const std::unique_ptr<QMouseEvent> moved = onContent(e);
    QTextEdit::mouseDoubleClickEvent(moved ? moved.get() : e);
    e->setAccepted(moved ? moved->isAccepted() : e->isAccepted());
}

// Qt's hit test puts a point beside a table (left or right of its columns) after the table:
// into the paragraph that follows it, below the point; beside a part of a long table, into the
// joint after the part; and while the pane lays a long note out, after all that is not laid
// out yet, the note's end, which a click then lays out whole. A click or a drag there goes
// instead to the nearest point of the same height on what is laid out, into the row beside
// it: the event moved there, or nullptr where e needs no move.
std::unique_ptr<QMouseEvent> NotesPane::onContent(const QMouseEvent* e) const {
    const QPointF at = pointOnContent(e->position());
    if (at == e->position()) {
        return nullptr;
    }
    const QPointF by = at - e->position();
    return std::make_unique<QMouseEvent>(e->type(), at, e->scenePosition() + by,
                                         e->globalPosition() + by, e->button(), e->buttons(),
                                         e->modifiers(), e->pointingDevice());
}

QPointF NotesPane::pointOnContent(const QPointF& at) const {
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    const QPointF scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const auto lands = [&](qreal x) {
        const QPointF p = QPointF(x, at.y()) + scrolled;
        const int position = layout->hitTest(p, Qt::FuzzyHit);
        const QTextBlock b = document()->findBlock(position);
        if (position < 0 || !laidOut(b) || rtf::isTableJoint(b)) {
            return false;
        }
        return !followsTable(b) || layout->blockBoundingRect(b).top() <= p.y();
    };
    if (lands(at.x())) {
        return at;
    }
    // Nearest first, every 4 pixels either way.
    const int width = viewport()->width();
    for (int d = 4; d < width; d += 4) {
        for (const qreal x : {at.x() - d, at.x() + d}) {
            if (x >= 0 && x < width && lands(x)) {
                return {x, at.y()};
            }
        }
    }
    return at;
}

// On when every selected character already has it (or, without a selection, the text typed
// next would): then it goes off; otherwise on.
void NotesPane::toggle(Toggle which) {
    const auto has = [which](const QTextCharFormat& f) {
        switch (which) {
            case Toggle::Bold:
                return f.fontWeight() >= QFont::DemiBold;
            case Toggle::Italic:
                return f.fontItalic();
            case Toggle::Underline:
                return f.fontUnderline();
        }
        return false;
    };
    const QTextCursor cursor = textCursor();
    // Starts true, so a selection with no text fragments, such as empty paragraphs, counts as
    // already formatted and is switched off.
    bool all = true;
    if (cursor.hasSelection()) {
        const int from = cursor.selectionStart(), to = cursor.selectionEnd();
        for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() < to;
             b = b.next()) {
            for (auto it = b.begin(); !it.atEnd() && all; ++it) {
                const QTextFragment frag = it.fragment();
                // Both ranges are half-open. A fragment at 5 with length 3 ends at 8: a selection
                // from 8 skips it, one from 7 tests it.
                if (frag.position() + frag.length() > from && frag.position() < to) {
                    all = has(frag.charFormat());
                }
            }
        }
    } else {
        all = has(currentCharFormat());
    }
    // Holds just the toggled property, so the merge leaves font, size and the other styles of a
    // mixed selection alone.
    QTextCharFormat f;
    switch (which) {
        case Toggle::Bold:
            f.setFontWeight(all ? QFont::Normal : QFont::Bold);
            break;
        case Toggle::Italic:
            f.setFontItalic(!all);
            break;
        case Toggle::Underline:
            f.setFontUnderline(!all);
            break;
    }
    mergeCurrentCharFormat(f);
}

namespace {

// The lists of doc whose labels the pane draws: those its items' paragraph formats name.
std::vector<QTextList*> listsDrawnByPane(const QTextDocument& doc) {
    std::vector<QTextList*> out;
    for (const QTextFormat& f : doc.allFormats()) {
        if (!f.isBlockFormat() || f.objectIndex() < 0) {
            continue;
        }
        auto* list = qobject_cast<QTextList*>(doc.objectForFormat(f));
        if (list != nullptr && rtf::labelDrawnByPane(list->format()) &&
            std::find(out.begin(), out.end(), list) == out.end()) {
            out.push_back(list);
        }
    }
    return out;
}

}  // namespace

void NotesPane::paintEvent(QPaintEvent* e) {
    QTextEdit::paintEvent(e);
    const std::vector<QTextList*> lists = listsDrawnByPane(*document());
    if (lists.empty()) {
        return;
    }
    QPainter painter(viewport());
    const QPoint scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    painter.translate(-scrolled);
    const QRect shown = e->rect().translated(scrolled);
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    // A list's items come down the page in their order, those not laid out yet below the view:
    // the first that reaches into the view is found by halves, and from it on (with those just
    // before it that reach in too: in a table, cells side by side come one after the other)
    // the items are drawn down to the view's end. Nothing not laid out is asked for, which would
    // lay the document out down to it.
    const auto reachesIn = [&](const QTextBlock& b) {
        return !laidOut(b) || layout->blockBoundingRect(b).bottom() >= shown.top();
    };
    for (QTextList* list : lists) {
        int lo = 0;
        int hi = list->count();
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (reachesIn(list->item(mid))) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        for (int back = 0; back < 64 && lo > 0 && reachesIn(list->item(lo - 1)); ++back) {
            --lo;
        }
        for (int i = lo; i < list->count(); ++i) {
            const QTextBlock b = list->item(i);
            if (!laidOut(b) || layout->blockBoundingRect(b).top() > shown.bottom()) {
                break;
            }
            paintListLabel(&painter, b);
        }
    }
}

// The label of a numbered list item where Qt would draw it: in the item's font, a space's
// width before its first line, in the colour of its text or highlighted with a selection that
// takes in the item's start.
void NotesPane::paintListLabel(QPainter* painter, const QTextBlock& block) {
    QTextLayout* layout = block.layout();
    if (layout == nullptr || layout->lineCount() == 0) {
        return;
    }
    const QTextCharFormat format = QTextCursor(block).charFormat();
    const QFont font(format.font(), viewport());
    const QFontMetrics metrics(font);
    const QString label = rtf::listItemLabel(block);
    const QRectF firstLine = layout->lineAt(0).naturalTextRect();
    QPointF at = document()->documentLayout()->blockBoundingRect(block).topLeft().toPoint();
    at += firstLine.topLeft().toPoint();
    const qreal width = metrics.horizontalAdvance(label);
    const QRectF box(at.x() - metrics.horizontalAdvance(QLatin1Char(' ')) - width, at.y(), width,
                     metrics.height());

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QTextCursor selection = textCursor();
    if (selection.selectionStart() <= block.position() &&
        selection.selectionEnd() > block.position()) {
        painter->fillRect(box, palette().brush(QPalette::Highlight));
        painter->setPen(QPen(palette().brush(QPalette::HighlightedText), 0));
    } else {
        const QBrush fg = format.foreground();
        painter->setPen(QPen(fg.style() == Qt::NoBrush ? palette().text() : fg, 0));
    }
    QTextLayout text(label, font, viewport());
    text.setCacheEnabled(true);
    text.setTextOption(QTextOption(Qt::AlignLeft | Qt::AlignAbsolute));
    text.beginLayout();
    QTextLine line = text.createLine();
    if (line.isValid()) {
        line.setLeadingIncluded(true);
    }
    text.endLayout();
    text.draw(painter, QPointF(box.left(), at.y()));
    painter->restore();
}

bool NotesPane::canInsertFromMimeData(const QMimeData* source) const {
    // Looks at the offered types without parsing them; insertFromMimeData still has to cope with
    // RTF that turns out unreadable.
    for (const QString& type : rtfMimeTypes()) {
        if (source->hasFormat(type)) {
            return true;
        }
    }
    return QTextEdit::canInsertFromMimeData(source);
}

void NotesPane::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly()) {
        return;
    }
    QTextDocument doc;
    doc.setDefaultFont(document()->defaultFont());
    for (const QString& type : rtfMimeTypes()) {
        if (source->hasFormat(type) && rtf::read(source->data(type), &doc).ok()) {
            insertDocument(doc);
            return;
        }
    }
    if (source->hasHtml()) {
        // Qt's own HTML import builds the document, the codec keeps of it what a notes file
        // keeps.
        QTextDocument html;
        html.setDefaultFont(document()->defaultFont());
        // The pane's document is passed as the resource provider for whatever the HTML refers to.
        QTextCursor(&html).insertFragment(
            QTextDocumentFragment::fromHtml(source->html(), document()));
        if (rtf::read(rtf::write(html), &doc).ok()) {
            insertDocument(doc);
            return;
        }
    }
    QTextEdit::insertFromMimeData(source);  // plain text
}

void NotesPane::insertDocument(const QTextDocument& doc) {
    copyImages(doc, doc, document());
    QTextCursor all(const_cast<QTextDocument*>(&doc));
    all.select(QTextCursor::Document);
    QTextCursor cursor = textCursor();
    const int from = cursor.selectionStart();
    cursor.insertFragment(QTextDocumentFragment(all));
    rtf::hideTableJoints(document(), from, cursor.position());
    setTextCursor(cursor);
    ensureCursorVisible();
}

QMimeData* NotesPane::createMimeDataFromSelection() const {
    // Qt's own formats (plain text, HTML, ODF), then RTF; Qt's mime data lists only its own.
    const std::unique_ptr<QMimeData> qt(QTextEdit::createMimeDataFromSelection());
    auto* mime = new QMimeData;
    for (const QString& format : qt->formats()) {
        mime->setData(format, qt->data(format));
    }
    QTextDocument doc;
    doc.setDefaultFont(document()->defaultFont());
    QTextCursor(&doc).insertFragment(textCursor().selection());
    copyImages(doc, *document(), &doc);
    mime->setText(rtf::plainText(doc));  // a long table's rows as one table's
    mime->setData(rtfMimeTypes().front(), rtf::write(doc));
    return mime;
}

}  // namespace tally::records
