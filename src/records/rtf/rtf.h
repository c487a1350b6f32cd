// Rich text codec for the notes pane: RTF bytes <-> QTextDocument.
//
// The reader takes RTF 1.x as word processors write it (WordPad, Word, LibreOffice, TextEdit)
// and carries what the pane can show: character formatting, super- and subscript, hidden
// text, paragraph layout, lists, tables (nested too), pictures and links; styles, headers,
// footers and the like are dropped (docs/rtf.md has the list). The writer produces 7-bit RTF
// that word processors open with the same formatting. Errors are values: nothing here throws.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

#include "core/status.h"

class QTextDocument;

namespace tally::rtf {

// How far a long read has come: called now and then with the bytes read so far and the
// total. Returning false stops the read.
using ReadProgress = std::function<bool(qint64 done, qint64 total)>;

// Replaces doc's content with the document in rtf. On failure (input that does not start
// with "{\rtf") doc is left as it was. Malformed RTF past the header is read as far as it
// makes sense (unbalanced braces, truncation) and is not an error. A read that progress stops
// fails and leaves doc with what was read so far: to keep a document as it was, read into a
// new one and use it once the read is done.
//
// A document a view shows is laid out as it fills, which for a long file costs far more than
// the reading: read a long file into a document that no view shows, then show it.
Status read(const QByteArray& rtf, QTextDocument* doc, const ReadProgress& progress = {});

// The whole document as RTF, 7-bit, with lines kept short.
QByteArray write(const QTextDocument& doc);

// read() of a file of at most 512 MB. A missing file, a directory, an unreadable file, one
// too large or one that is not RTF gives a Status naming the file and the reason; doc is
// untouched then. progress as for read().
Status loadFile(const QString& path, QTextDocument* doc, const ReadProgress& progress = {});

// write() into a file through QSaveFile: a failed save leaves any earlier file whole.
Status saveFile(const QString& path, const QTextDocument& doc);

// The notes pane's initial content: one empty paragraph in font 0 ("MS Sans Serif") at
// halfPoints / 2 points (24 on most record editors, 20 on the employee editor).
QByteArray notesTemplate(int halfPoints);

}  // namespace tally::rtf
