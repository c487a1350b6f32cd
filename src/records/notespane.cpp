#include "records/notespane.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTextList>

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
    QTextEdit::keyPressEvent(e);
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
    bool all = true;
    if (cursor.hasSelection()) {
        const int from = cursor.selectionStart(), to = cursor.selectionEnd();
        for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() < to;
             b = b.next()) {
            for (auto it = b.begin(); !it.atEnd() && all; ++it) {
                const QTextFragment frag = it.fragment();
                if (frag.position() + frag.length() > from && frag.position() < to) {
                    all = has(frag.charFormat());
                }
            }
        }
    } else {
        all = has(currentCharFormat());
    }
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

void NotesPane::paintEvent(QPaintEvent* e) {
    QTextEdit::paintEvent(e);
    QPainter painter(viewport());
    const QPoint scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    painter.translate(-scrolled);
    const QRect shown = e->rect().translated(scrolled);
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    // The blocks between those at the view's corners, and those just before that reach into
    // the view (in a table, cells side by side come one after the other): nothing below the
    // view is asked for, which would lay out the document down to it.
    const int last = layout->hitTest(shown.bottomRight(), Qt::FuzzyHit);
    QTextBlock b =
        document()->findBlock(std::max(0, layout->hitTest(shown.topLeft(), Qt::FuzzyHit)));
    for (int back = 0; back < 64 && b.previous().isValid() &&
                       layout->blockBoundingRect(b.previous()).bottom() >= shown.top();
         ++back) {
        b = b.previous();
    }
    for (; b.isValid() && b.position() <= last; b = b.next()) {
        if (b.textList() != nullptr && rtf::labelDrawnByPane(b.textList()->format()) &&
            layout->blockBoundingRect(b).bottom() >= shown.top()) {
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
    cursor.insertFragment(QTextDocumentFragment(all));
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
    mime->setData(rtfMimeTypes().front(), rtf::write(doc));
    return mime;
}

}  // namespace tally::records
