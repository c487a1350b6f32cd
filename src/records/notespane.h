// NotesPane: the record editors' rich text box. A QTextEdit whose document holds what a notes
// file carries, with the two things every rich text editor does beyond that:
//   - Ctrl+B, Ctrl+I and Ctrl+U toggle bold, italic and underline on the selection (or for
//     the text typed next);
//   - copy and paste keep the formatting a notes file keeps, and no more: rich text on the
//     clipboard (RTF from word processors, HTML from browsers) comes in through the rich text
//     codec, so what the pane shows after a paste is what Save Text writes. A copy offers RTF
//     beside Qt's own formats, so word processors and the pane itself take it whole.
#pragma once

#include <QTextEdit>

class QTextDocument;

namespace tally::records {

class NotesPane : public QTextEdit {
    Q_OBJECT
public:
    explicit NotesPane(QWidget* parent = nullptr);

    // The MIME types of rich text on the clipboard, preferred first.
    static const QStringList& rtfMimeTypes();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    enum class Toggle { Bold, Italic, Underline };
    static bool toggleFor(const QKeyEvent* e, Toggle* which);
    void toggle(Toggle which);
    void insertDocument(const QTextDocument& doc);
};

}  // namespace tally::records
