// Note files on disk, and the notes pane's initial rich text.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextDocument>

#include "records/rtf/rtf.h"

#include <string>

namespace tally::rtf {
namespace {

// A notes file above this size is refused rather than read whole into memory.
constexpr qint64 kMaxFileSize = qint64{512} * 1024 * 1024;

// Error texts show a path with the platform's own separators, encoded as UTF-8, which is what
// toStdString gives.
std::string name(const QString& path) {
    return QDir::toNativeSeparators(path).toStdString();
}

}  // namespace

// doc is handed over only in the last line, so a path that is missing, a folder, too large or
// unreadable leaves the document as it was.
Status loadFile(const QString& path, QTextDocument* doc, const ReadProgress& progress) {
    if (path.isEmpty()) {
        return Status::invalidArgument("no file name given to load the notes from");
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        return Status::notFound(name(path) + ": no such file");
    }
    if (info.isDir()) {
        return Status::invalidArgument(name(path) + " is a folder, not a rich text file");
    }
    if (info.size() > kMaxFileSize) {
        return Status::notSupported(name(path) + ": too large for a notes file (" +
                                    std::to_string(info.size()) + " bytes)");
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Status::ioError(name(path) + ": cannot be read (" +
                               file.errorString().toStdString() + ")");
    }
    // The read is bounded whatever size was reported above: a file that grows after the check
    // still cannot fill the memory.
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    // A failed read gives back the bytes it got so far, so the error state, not the length, tells
    // a broken read from a short file.
    if (file.error() != QFileDevice::NoError) {
        return Status::ioError(name(path) + ": reading failed (" +
                               file.errorString().toStdString() + ")");
    }
    if (!bytes.startsWith("{\\rtf")) {
        return Status::notSupported(name(path) +
                                    ": not a rich text file (it does not begin with {\\rtf)");
    }
    return read(bytes, doc, progress).withContext(name(path));
}

Status saveFile(const QString& path, const QTextDocument& doc) {
    if (path.isEmpty()) {
        return Status::invalidArgument("no file name given to save the notes to");
    }
    const QFileInfo info(path);
    if (info.isDir()) {
        return Status::invalidArgument(name(path) + " is a folder; the notes were not saved");
    }
    // Replacing a device or pipe by a renamed temporary file would be wrong.
    if (info.exists() && !info.isFile()) {
        return Status::invalidArgument(name(path) +
                                       " is not a regular file; the notes were not saved");
    }
    // The text is complete before the file is opened, and QSaveFile collects it in a temporary
    // file that commit() renames to path. Until then the old notes stay on disk, whatever fails.
    const QByteArray bytes = write(doc);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return Status::ioError(name(path) + ": cannot be written (" +
                               file.errorString().toStdString() + ")");
    }
    if (file.write(bytes) != bytes.size()) {
        // Copied before cancelWriting, so that the message is that of the failed write.
        const std::string why = file.errorString().toStdString();
        file.cancelWriting();
        return Status::ioError(name(path) + ": writing failed (" + why + ")");
    }
    // A full disk may show up as late as this, so a false result has to reach the caller.
    if (!file.commit()) {
        return Status::ioError(name(path) + ": saving failed (" + file.errorString().toStdString() +
                               ")");
    }
    return Status::OK();
}

// With halfPoints 20 the text ends in \fs20 and one \par: a single empty paragraph in 10-point
// type. The space after the number ends the control word. The number goes in unchecked, so it
// should be above 0.
QByteArray notesTemplate(int halfPoints) {
    QByteArray t =
        "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fnil MS Sans Serif;}"
        "{\\f1\\fnil\\fcharset2 Symbol;}{\\f2\\fswiss\\fprq2 System;}"
        "{\\f3\\fnil\\fprq2 MS Sans Serif;}}\r\n"
        "{\\colortbl\\red0\\green0\\blue0;}\r\n"
        "\\deflang1033\\pard\\plain\\f0\\fs";
    t += QByteArray::number(halfPoints);
    t += " \r\n\\par }\r\n";
    return t;
}

}  // namespace tally::rtf
