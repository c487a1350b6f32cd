// Whole files read and written in one call, for tests that compare or plant bytes on disk.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace tally::testsupport {

// The bytes of a file; empty when it cannot be read.
inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the file's content with `bytes`, creating it when needed.
inline bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace tally::testsupport
