/*
 * Turns a backup's fields and a failed status into the sentences that the messages and the Restore
 * window show. Dates, counts and sizes go through the default QLocale, while the words around them
 * are fixed English. The functions keep no state between calls.
 */
#include "backups/backupwords.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <cerrno>

namespace tally::backups {

QString madeText(const dbase::Backup& backup) {
    // struct tm counts years from 1900 and months from 0, while QDate takes them as written: 127,
    // 0 and 4 become January 4, 2027.
    const QDate date(backup.made.tm_year + 1900, backup.made.tm_mon + 1, backup.made.tm_mday);
    const QTime time(backup.made.tm_hour, backup.made.tm_min);
    const QLocale locale;
    return QStringLiteral("%1 at %2")
        .arg(locale.toString(date, QLocale::LongFormat),
             locale.toString(time, QLocale::ShortFormat));
}

QString kindText(dbase::BackupKind kind) {
    switch (kind) {
        case dbase::BackupKind::Manual:
            return QStringLiteral("made by hand");
        case dbase::BackupKind::Automatic:
            return QStringLiteral("automatic");
        case dbase::BackupKind::BeforeRestore:
            return QStringLiteral("before a restore");
    }
    // Reached only by a value outside the enum; with no default label, a compiler that checks enum
    // switches can point out a kind added later.
    return {};
}

QString sizeText(const dbase::Backup& backup) {
    const QLocale locale;
    const qlonglong records = backup.liveRecords();
    const auto tables = static_cast<qlonglong>(backup.tables.size());
    // Each arg() call fills the lowest places still open: the first %1 and %2, the next %3 and %4,
    // the last %5. Only a count of 1 takes the singular, so 0 gives "0 records".
    return QStringLiteral("%1 %2 in %3 %4, %5")
        .arg(locale.toString(records),
             records == 1 ? QStringLiteral("record") : QStringLiteral("records"))
        .arg(locale.toString(tables),
             tables == 1 ? QStringLiteral("table") : QStringLiteral("tables"))
        .arg(locale.formattedDataSize(static_cast<qint64>(backup.bytes), 1,
                                      QLocale::DataSizeSIFormat));
}

// Picks the advice by the kind of fault and falls back on the bare message, as it does for a
// status without a fault. The full stop is added here, so a status message should come without
// one.
QString failureText(const Status& status) {
    const QString message = QString::fromStdString(status.message());
    const Fault* fault = status.fault();
    const QString file = fault != nullptr
                             ? QDir::toNativeSeparators(QString::fromStdString(fault->file))
                             : QString();
    if (fault != nullptr && fault->kind == Fault::Kind::Locked) {
        return message + QStringLiteral(
                             ".\n\nWait until the other user or program is done, then "
                             "try again.");
    }
    if (fault != nullptr && fault->kind == Fault::Kind::NoFolder) {
        return QStringLiteral("The data folder %1 does not exist.").arg(file);
    }
    if (fault != nullptr && fault->kind == Fault::Kind::System) {
        switch (fault->sysError) {
            // A used-up quota is treated as a full disk, since making room cures both.
            case ENOSPC:
            case EDQUOT:
                return message + QStringLiteral(
                                     ".\n\nThe disk is full. Make room on it (or empty the "
                                     "trash), then try again.");
            case EFBIG:
                return message + QStringLiteral(
                                     ".\n\nA file grew past the largest size this account may "
                                     "write. Ask whoever keeps this computer to raise the "
                                     "limit, then try again.");
            case EACCES:
            case EPERM:
            case EROFS:
                return message + QStringLiteral(
                                     ".\n\nGive your user the right to write there, "
                                     "then try again.");
            default:
                break;
        }
    }
    return message + QStringLiteral(".");
}

}  // namespace tally::backups
