// What the codec keeps in a QTextDocument beyond Qt's own formatting properties: the parts
// of a rich text file the pane has no property for, so that a save writes them back.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QTextFormat>
#include <QTextListFormat>

#include <algorithm>
#include <cmath>

class QTextBlock;
class QTextDocument;
class QTextDocumentFragment;
class QTextTable;

namespace tally::rtf {

// Properties of formats the reader builds and the writer reads back.
enum DocProperty : int {
    kListFirstIndent = QTextFormat::UserProperty + 0x5210,  // block: a list item's \fi, twips
    kListStart,       // list: the first number (\levelstartat, \pnstart), where it is not 1
    kPictHeader,      // image: the picture's own control words (kind, source size, ...)
    kPictData,        // image: the picture's bytes as the file held them
    kHiddenText,      // hidden-text object: the text
    kTableLeft,       // table: \trleft, twips
    kTableContinued,  // table: a part of a long table after its first (below)
};

// List labels. Qt 6.4 counts every list from 1: the items of a numbered list that starts
// elsewhere carry a block list style of ListStyleUndefined, so Qt draws no label for them, and
// the notes pane draws the label this gives (docs/rtf.md).
int listStart(const QTextListFormat& f);
// Whether the items of a list with format f have their labels drawn by the pane.
bool labelDrawnByPane(const QTextListFormat& f);
// The number of item in its list, counted from the list's first number.
int listItemNumber(const QTextBlock& item);
// A list number as a list of that style shows it: 3, c, C, iii, III.
QString listNumberText(QTextListFormat::Style style, int number);
// The label of a numbered list's item: the text before the number, the number, the text
// after it ("." where the list gives none).
QString listItemLabel(const QTextBlock& item);

// A long table is held as parts of kTablePartRows rows, one Qt table each, one after the
// other: Qt lays a table out whole, each time it is shown and after each edit in it, so one
// of 100,000 rows would freeze the pane for seconds at every key, where parts are laid out
// in the background a few at a time and an edit lays out its own part only. Each part after
// the first carries kTableContinued; between two parts Qt keeps an empty paragraph, the
// joint, which the reader hides, the writer skips (the parts are written as one run of
// rows, as they were read) and the pane's plain text leaves out. A part begins only after a
// row that no vertical merge crosses, so a part may be longer; nested tables are not split.
inline constexpr int kTablePartRows = 256;
// Whether b is the joint between a part of a table and the part that continues it.
bool isTableJoint(const QTextBlock& b);
// The table part after the joint b, or nullptr when b is no joint.
QTextTable* continuationAfter(const QTextBlock& b);
// The part before the joint b, or nullptr when b is no joint.
QTextTable* partBefore(const QTextBlock& b);
// doc's text as QTextDocument::toPlainText gives it, without the line break each joint
// would add: a long table's rows read as one table's.
QString plainText(const QTextDocument& doc);
QString plainText(const QTextDocumentFragment& fragment);
// Hides the joints before the parts that begin from `from` to `to` in doc, as the reader
// hides those it makes: for parts pasted into a document.
void hideTableJoints(QTextDocument* doc, int from, int to);

// Hidden text (\v) is one inline object per run: it takes no room and draws nothing, and its
// format carries the run's formatting and, in kHiddenText, its text.
inline constexpr int kHiddenTextObject = QTextFormat::UserObject + 0x52;

// Installs the handler that lays hidden-text objects out as nothing. Idempotent; the reader
// calls it on every document it fills, the notes pane on its own.
void registerObjectHandlers(QTextDocument* doc);

// The most characters of a field's instruction the reader takes; the writer writes none
// longer, so a link's target reads back as it was written.
inline constexpr qsizetype kMaxFieldInstruction = 65536;

// 22 inches, the largest page word processors offer: the most the reader takes for an indent,
// a space or a column's width, and the most the writer writes for a column.
inline constexpr int kMaxTwips = 31680;

// A font's name as a font table can carry it: without control characters, the characters RTF
// writes as control words (a tab, a no-break space, ...) and ';', trimmed. The reader keeps a
// face under this name, so that runs it reads as different are not written alike.
QString fontTableName(QStringView name);

// Twips (1/1440 inch) and the document's pixels (1/96 inch). Lengths in a document the codec
// did not read (pasted HTML) can be anything: they saturate at a billion twips, far beyond
// what the reader keeps, rather than overflow.
inline qreal twipsToPixels(int twips) {
    return twips / 15.0;
}
inline int pixelsToTwips(qreal px) {
    const qreal twips = px * 15.0;
    return std::isnan(twips) ? 0 : qRound(std::clamp(twips, -1e9, 1e9));
}

// The box shown for a picture this program cannot draw (a Windows or Mac metafile, a device-
// independent bitmap): grey, framed, labelled with its kind, at the picture's size.
QImage placeholderImage(const QString& kind, QSize size);

}  // namespace tally::rtf
