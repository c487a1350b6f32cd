// NotesPane: the record editors' rich text box. A QTextEdit whose document holds what a notes
// file carries, that opens notes files of any length without freezing (openFile), draws the
// labels of numbered lists that do not start at 1 (Qt 6.4 counts every list from 1), and does
// the two things every rich text editor does beyond that:
//   - Ctrl+B, Ctrl+I and Ctrl+U toggle bold, italic and underline on the selection (or for
//     the text typed next);
//   - copy and paste keep the formatting a notes file keeps, and no more: rich text on the
//     clipboard (RTF from word processors, HTML from browsers) comes in through the rich text
//     codec, so what the pane shows after a paste is what Save Text writes. A copy offers RTF
//     beside Qt's own formats, so word processors and the pane itself take it whole.
// A long table is held in parts (records/rtf/docprops.h); the pane moves through it as
// through one table: Up and Down keep their column from one part to the next, and a click
// beside a table goes to the row beside it (never between two parts, nor, while the pane lays
// a long note out, to the note's end, as Qt would take it). Ctrl+End before a long note is laid
// out whole shows the progress of its layout, with a Cancel.
#pragma once

#include <QTextEdit>

#include <memory>

#include "core/status.h"

class QPainter;
class QTextBlock;
class QTextDocument;

namespace tally::records {

class NotesPane : public QTextEdit {
    Q_OBJECT
public:
    explicit NotesPane(QWidget* parent = nullptr);

    // The MIME types of rich text on the clipboard, preferred first.
    static const QStringList& rtfMimeTypes();

    // Open Text's load of a notes file. The file is read into a new document, which nothing
    // lays out as it fills, and the pane shows it once it is read whole: a long file opens in
    // time proportional to its size. A read that takes more than a second shows its progress
    // with a Cancel button; a cancelled read, like a failed one, leaves the pane as it was.
    // The failure to report, or OK (also after a Cancel).
    Status openFile(const QString& path);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    enum class Toggle { Bold, Italic, Underline };
    static bool toggleFor(const QKeyEvent* e, Toggle* which);
    void toggle(Toggle which);
    bool stepAcrossTablePart(const QKeyEvent* e);
    bool layOutToEnd();
    std::unique_ptr<QMouseEvent> onContent(const QMouseEvent* e) const;
    QPointF pointOnContent(const QPointF& at) const;
    void insertDocument(const QTextDocument& doc);
    void paintListLabel(QPainter* painter, const QTextBlock& block);
};

}  // namespace tally::records
