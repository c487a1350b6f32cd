/*
 * Turns a failed data operation into text for the user: the cause, then as a rule the step to take
 * next. explainDataError first asks faultWords for text built from the kind and the details of the
 * Fault; a null string there sends it back to the status's own message, tidied by sentence and
 * closed with advice chosen by the status code. Operating system errors go through systemFault,
 * and a data folder that cannot be used goes through explainFolderPlace. The helpers at the top
 * give these texts one way of writing numbers, dates, paths and shell words.
 */
#include "data/datamessage.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "data/datafolder.h"
#include "data/dbase/convert.h"

namespace tally::data {

namespace {

using Kind = Fault::Kind;

// fromStdString reads the bytes as UTF-8, so text in another encoding has to be converted before
// it gets here.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// QString::number ignores the user's locale, so record 1250 shows as 1250 with no grouping, unlike
// the examples made by numberExample.
QString n(long long v) {
    return QString::number(v);
}

// A value as the user typed or sees it, in quotes.
QString quoted(const std::string& s) {
    return QLatin1Char('"') + q(s) + QLatin1Char('"');
}

// Keeps what follows the last slash: /srv/books/client.dbf gives client.dbf, and a path that ends
// in a slash gives an empty name.
QString fileName(const std::string& path) {
    return QFileInfo(q(path)).fileName();
}

// A path as it is typed into a shell: as it is when it holds no character the shell reads
// otherwise, else in single quotes.
QString shellWord(const QString& path) {
    // Lists what may stay bare, not what must be quoted, so a character nobody thought of leads to
    // quoting, which does no harm. Space, $, &, ~ and letters beyond ASCII are not in it.
    static const QString plain =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,:@%");
    for (const QChar c : path) {
        if (!plain.contains(c)) {
            QString escaped = path;
            // Inside single quotes the shell has no escape for a single quote. So the quoting is
            // closed, a quote with a backslash is put in, and the quoting is opened again: it's
            // becomes 'it'\''s'. This has to come before the outer quotes are added, or they would
            // be replaced as well.
            escaped.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
            return QLatin1Char('\'') + escaped + QLatin1Char('\'');
        }
    }
    return path;
}

QString decimalPoint(const dbase::TextFormat& fmt) {
    return QString(QLatin1Char(fmt.decimalPoint));
}

// 1250 with the user's grouping and `decimals` decimals: "1,250.75", "1.250,5", "1250".
QString numberExample(const dbase::TextFormat& fmt, int decimals) {
    // With "," for groups and "." for decimals, 0 decimals give 1,250, 1 gives 1,250.7, 2 give
    // 1,250.75 and 4 give 1,250.7500. The zeros pad the example to exactly the decimals asked for.
    // An empty group separator gives 1250.
    QString s = QStringLiteral("1") + q(fmt.groupSeparator) + QStringLiteral("250");
    if (decimals > 0) {
        s += decimalPoint(fmt) + QStringLiteral("75").left(decimals);
        if (decimals > 2) {
            s += QString(decimals - 2, QLatin1Char('0'));
        }
    }
    return s;
}

// The largest number a field of `width` characters with `decimals` decimals holds.
QString largestNumber(const dbase::TextFormat& fmt, int width, int decimals) {
    // The decimal separator takes one character of the width too: width 8 with 2 decimals leaves 8
    // - 3 = 5 whole digits, so 99999.99. Without decimals nothing is taken off and width 8 gives
    // eight nines. std::max keeps the count of whole digits from falling to zero or below.
    const int whole = std::max(1, width - (decimals > 0 ? decimals + 1 : 0));
    QString s(whole, QLatin1Char('9'));
    if (decimals > 0) {
        s += decimalPoint(fmt) + QString(decimals, QLatin1Char('9'));
    }
    return s;
}

QString datePattern(const dbase::TextFormat& fmt) {
    return q(dbase::convert::datePattern(fmt));
}

// 14 can only be a day, so the example shows which part is the month, whatever the user's date
// order. appendDateText adds to the end of its string, hence the empty start.
QString dateExample(const dbase::TextFormat& fmt) {
    std::string out;
    dbase::convert::appendDateText(out, "20240514", fmt);
    return q(out);
}

QString howToWriteADate(const dbase::TextFormat& fmt) {
    QString s =
        QStringLiteral("Write it as %1, for example %2").arg(datePattern(fmt), dateExample(fmt));
    // The extra hint is dropped only when the user's own format is already year-first with dashes;
    // 2024/05/14 still gets it. DateReader::read takes a leading four-digit year in whichever date
    // order is set, in line with this hint.
    if (fmt.dateOrder != dbase::TextFormat::DateOrder::YMD || fmt.dateSeparator != '-') {
        s += QStringLiteral(" (YYYY-MM-DD, as 2024-05-14, is taken too)");
    }
    return s + QLatin1Char('.');
}

QString howToWriteANumber(const dbase::TextFormat& fmt, int decimals) {
    QString s =
        decimals > 0
            ? QStringLiteral("Type digits, with \"%1\" before the decimals").arg(decimalPoint(fmt))
            : QStringLiteral("Type a whole number");
    // An empty separator would leave a pair of quotes with nothing between them, so the whole
    // clause goes. The sentence stays open until the last line because this clause may or may not
    // join it.
    if (!fmt.groupSeparator.empty()) {
        s += QStringLiteral("; \"%1\" between thousands may be left in").arg(q(fmt.groupSeparator));
    }
    return s + QStringLiteral(", for example %1.").arg(numberExample(fmt, decimals));
}

// The system's reason in plain words.
QString reason(int err) {
    // EDQUOT, a used-up quota, shares the words for ENOSPC because freeing space cures both.
    switch (err) {
        case ENOSPC:
        case EDQUOT:
            return QStringLiteral("the disk is full");
        case EFBIG:
            return QStringLiteral("the file has reached the largest size allowed");
        case EACCES:
        case EPERM:
            return QStringLiteral("permission denied");
        case EROFS:
            return QStringLiteral("the disk can only be read");
        default:
            // strerror gives bytes in the system's local encoding, so fromLocal8Bit is used here
            // and not q. The text is copied into the QString at once, as a later strerror call may
            // overwrite its buffer.
            return QString::fromLocal8Bit(std::strerror(err));
    }
}

bool isPermission(int err) {
    return err == EACCES || err == EPERM;
}

// Wider than the "disk is full" case in reason: EFBIG has its own cause there, but systemFault
// gives all three codes the same next step.
bool isFull(int err) {
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

// Picks the text by the access that failed, then by errno. Open, Read and Lock return from inside
// the switch; Write leaves it, because one cause is shared by three different steps below. A path
// in a sentence is shown as it is, while a path in a command goes through shellWord.
QString systemFault(const Fault& f) {
    const QString path = QDir::toNativeSeparators(q(f.file));
    const QString why = reason(f.sysError);
    switch (f.access) {
        case Fault::Access::Open:
            // Only a permission error gets a chmod command. Giving arg all its values in one call
            // fills the places in a single pass, so a path that happens to contain %2 is not
            // filled in a second time.
            if (isPermission(f.sysError)) {
                return QStringLiteral(
                           "%1 cannot be opened for reading and writing: %2.\n"
                           "Give your user the right to read and write it (for example "
                           "chmod u+rw %3), then start Tallymoor again.")
                    .arg(path, why, shellWord(path));
            }
            return QStringLiteral(
                       "%1 cannot be opened: %2.\n"
                       "Check the file and the disk, then start Tallymoor again.")
                .arg(path, why);
        case Fault::Access::Read:
            return QStringLiteral("%1 could not be read: %2.\nCheck the disk, then try again.")
                .arg(path, why);
        case Fault::Access::Lock:
            if (f.sysError == ENOLCK) {
                // Waiting cannot help: the file system has no locks to give.
                return QStringLiteral(
                           "%1 could not be locked for the change: the folder's file system "
                           "passes no locks.\nNothing was changed. Without locks, users on two "
                           "computers could write over each other's records; the user guide's "
                           "section \"A folder on a file server\" (Help) tells which file "
                           "servers pass them and how to mount them.")
                    .arg(path);
            }
            // Failures other than ENOLCK may pass by themselves, so a retry is advised here.
            return QStringLiteral(
                       "%1 could not be locked for the change: %2.\n"
                       "Nothing was changed. Try again in a moment.")
                .arg(path, why);
        case Fault::Access::Write:
            break;
    }
    // The cause is finished before a step is joined to it. In cause + QStringLiteral(...).arg(...)
    // the arg call binds to the literal alone, so a percent sign in the path or the reason stays
    // as it is.
    const QString cause =
        QStringLiteral(
            "%1 could not be written: %2. Nothing in it was changed, and what you "
            "typed is still there.")
            .arg(path, why);
    if (isFull(f.sysError)) {
        return cause + QStringLiteral(
                           "\nMake room on the disk, then try again (moving to "
                           "another record stores what you typed).");
    }
    if (isPermission(f.sysError) || f.sysError == EROFS) {
        return cause + QStringLiteral(
                           "\nGive your user the right to write it (for example "
                           "chmod u+w %1), then try again.")
                           .arg(shellWord(path));
    }
    return cause + QStringLiteral(
                       "\nCheck the disk, then try again (moving to another record "
                       "stores what you typed).");
}

// Gives, for example, CITY "Oslo", ZIP "0150", in the order in which the fault holds the pairs. No
// pairs give an empty string, so the caller tests for that before it writes "and stored".
QString storedValues(const Fault& f) {
    QStringList parts;
    for (const auto& [field, value] : f.values) {
        parts << q(field) + QLatin1Char(' ') + quoted(value);
    }
    return parts.join(QStringLiteral(", "));
}

// The words for a fault, or a null string where its kind has none.
QString faultWords(const Fault& f, const dbase::TextFormat& fmt) {
    // What a member of the fault means depends on its kind. limit is a count of bytes or
    // characters for TooLong, but the field's width for NumberTooWide; entry is the whole typed
    // text for NotANumber, but a single character for UnstorableText. Check the kind before
    // reusing a member in a new text.
    const QString field = q(f.field);
    const QString entry = quoted(f.entry);
    switch (f.kind) {
        case Kind::TooLong:
            // Where letters can take several bytes, a count of characters does not tell what fits:
            // 10 bytes hold ten plain letters, but only five that take two bytes each. So the text
            // speaks of bytes and names no number of characters to aim for.
            if (f.inBytes) {
                return QStringLiteral(
                           "%1 holds at most %2 bytes in this table's code page; the entry "
                           "needs %3.\nShorten it until it fits (letters beyond A to Z take "
                           "more than one byte each), then move to another record to store it.")
                    .arg(field, n(f.limit), n(f.actual));
            }
            return QStringLiteral(
                       "%1 holds at most %2 characters; the entry has %3.\n"
                       "Shorten it to %2 characters, then move to another record "
                       "to store it.")
                .arg(field, n(f.limit), n(f.actual));
        case Kind::NotANumber:
            return QStringLiteral("%1 takes a number; %2 is not one.\n%3")
                .arg(field, entry, howToWriteANumber(fmt, f.decimals));
        case Kind::TooManyDecimals:
            // The general text would say "holds 0 decimals" and advise rounding to 0 decimals, so
            // whole-number fields get words and an example of their own.
            if (f.decimals == 0) {
                return QStringLiteral(
                           "%1 holds whole numbers; %2 has decimals.\n"
                           "Leave the decimals out, for example %3.")
                    .arg(field, entry, numberExample(fmt, 0));
            }
            return QStringLiteral(
                       "%1 holds %2 decimals; %3 has %4.\n"
                       "Round it to %2 decimals, for example %5.")
                .arg(field, n(f.decimals), entry, n(f.actual), numberExample(fmt, f.decimals));
        // limit is the width, from which largestNumber works out the bound: 8 wide with 2 decimals
        // reads "up to 99999.99". The same digits with a minus sign need 9 characters and do not
        // fit, which is why the step tells what the width includes.
        case Kind::NumberTooWide:
            return QStringLiteral(
                       "%1 holds numbers up to %2; %3 is too large for it.\n"
                       "Enter a smaller number: the field is %4 characters wide, "
                       "the minus sign and the decimal separator included.")
                .arg(field, largestNumber(fmt, f.limit, f.decimals), entry, n(f.limit));
        case Kind::NotADate:
            return QStringLiteral("%1 takes a date; %2 is not one.\n%3")
                .arg(field, entry, howToWriteADate(fmt));
        // The entry has the form of a date but names a day the calendar lacks, such as 30
        // February. So the step points to the day and the month first, and only then repeats how a
        // date is written.
        case Kind::NoSuchDate:
            return QStringLiteral(
                       "%1: %2 is a date that does not exist.\n"
                       "Check the day and the month. %3")
                .arg(field, entry, howToWriteADate(fmt));
        case Kind::NotLogical:
            return QStringLiteral(
                       "%1 takes yes or no; %2 is neither.\n"
                       "Type T or Y for yes, F or N for no.")
                .arg(field, entry);
        // entry is the one offending character here. It goes in through q, without the quotes that
        // the variable entry above would add.
        case Kind::UnstorableText:
            return QStringLiteral(
                       "%1: the character %2 cannot be stored in this table, whose "
                       "code page is %3.\nLeave it out or write it another way, "
                       "then move to another record to store the record.")
                .arg(field, q(f.entry), q(f.codePage));
        // Code page 1252 has printable characters in the bytes 0x80 to 0x9F, where ISO-8859-1 has
        // control characters; the euro sign, 0x80 in 1252, is one of them. completeBaseName drops
        // only the last extension, so town.2024.dbf is paired with town.2024.cpg.
        case Kind::MisreadText:
            return QStringLiteral(
                       "%1: the character %2 is not written into %3: its language driver "
                       "byte (0x57) makes GDAL and the map programs built on it read the table "
                       "as ISO-8859-1, where %2 would come out as a control character.\nLeave "
                       "it out or write it another way, then move to another record to store "
                       "the record. To store such characters, put a file %4 holding 1252 "
                       "beside the table: then every program reads it as code page 1252.")
                .arg(field, q(f.entry), fileName(f.file),
                     QFileInfo(q(f.file)).completeBaseName() + QStringLiteral(".cpg"));
        // entry carries a description of the format here, and has to read well after "is". The
        // sentence names the bare file, while the export command needs the full path, quoted for
        // the shell.
        case Kind::ReadOnlyFormat: {
            const QString path = QDir::toNativeSeparators(q(f.file));
            return QStringLiteral(
                       "%1 is %2. Tallymoor reads such tables (tallydb info, check and export "
                       "show them) but does not write them, so this form does not open it.\n"
                       "To use its records here, copy them out with \"tallydb export %3 > "
                       "records.csv\" and bring them into a table of the data folder with "
                       "\"tallydb import\".")
                .arg(fileName(f.file), q(f.entry), shellWord(path));
        }
        case Kind::Locked:
            // Record 0 stands for the adding of new records, not for a record of the table, so
            // this text gives no record number.
            if (f.record == 0) {
                return QStringLiteral(
                           "Another user is adding records to %1 right now, so "
                           "yours could not be added yet.\nNothing was lost: wait a "
                           "moment, then try again.")
                    .arg(fileName(f.file));
            }
            return QStringLiteral(
                       "Another user is changing record %1 of %2 right now (it is "
                       "locked), so Tallymoor could not write to it.\nNothing was "
                       "lost: wait a moment, then try again.")
                .arg(n(f.record), fileName(f.file));
        case Kind::ChangedByOther: {
            QString cause = QStringLiteral(
                                "Another user changed this record (record %1 of %2) "
                                "after you began editing it")
                                .arg(n(f.record), fileName(f.file));
            // The values are optional, so the sentence is left open here. The text returned below
            // begins with the full stop that closes it, with or without them.
            if (!f.values.empty()) {
                cause += QStringLiteral(" and stored ") + storedValues(f);
            }
            return cause + QStringLiteral(
                               ". Nothing of yours was written.\nThe boxes now show what they "
                               "stored, except where you typed. Move to another record again "
                               "to store your entries over theirs, or press Esc to drop your "
                               "entries and keep theirs.");
        }
        case Kind::DeletedByOther:
            return QStringLiteral(
                       "Another user deleted this record (record %1 of %2) after you "
                       "began editing it, so your entries were not written.\nTo keep "
                       "them, press Add: it begins a new record holding what the "
                       "boxes show, and moving to another record stores it. To let "
                       "them go, press Delete.")
                .arg(n(f.record), fileName(f.file));
        case Kind::NoFolder: {
            const QString folder = QDir::toNativeSeparators(q(f.file));
            // Told as the place stands now: a file in the way or a place the user may not
            // write needs another step than a restart.
            const FolderPlace place = inspectFolderPlace(q(f.file));
            // A null string means the place is a Folder or Missing, the two kinds
            // explainFolderPlace has no words for. Folder then means that it has turned up since
            // the window opened, and a restart is enough; otherwise the folder still has to be
            // created.
            if (QString words = explainFolderPlace(place, q(f.file)); !words.isNull()) {
                return words;
            }
            if (place.kind == FolderPlace::Kind::Folder) {
                return QStringLiteral(
                           "The data folder %1 was not there when this window opened, so "
                           "it shows no table.\nEnd Tallymoor and start it again to use the "
                           "tables in it.")
                    .arg(folder);
            }
            return QStringLiteral(
                       "The data folder %1 does not exist, so there is no table to "
                       "show here.\nTo create it with its fourteen empty tables, end "
                       "Tallymoor and start it again, and answer Yes when it offers to "
                       "create the folder; or run \"%2\" in a terminal.")
                .arg(folder, initCommand(folder));
        }
        case Kind::NoTable: {
            // One path gives both names: /srv/books/client.dbf is shown as client.dbf in
            // /srv/books. The command is built for the folder, since initCommand takes a folder
            // and not a table.
            const QFileInfo table(q(f.file));
            const QString folder = QDir::toNativeSeparators(table.path());
            return QStringLiteral(
                       "There is no table file %1 in the data folder %2.\n"
                       "To create the tables that are missing (those that are there "
                       "are left alone), run \"%3\" in a terminal, then start "
                       "Tallymoor again.")
                .arg(table.fileName(), folder, initCommand(folder));
        }
        case Kind::NoField:
            // actual is the number of absent fields here. Above 1, field has to hold their names
            // as one text, since it is placed as it stands after "has no fields".
            if (f.actual > 1) {
                return QStringLiteral(
                           "%1 has no fields %2, so those boxes stay empty and take "
                           "no typing; the other boxes work as usual.\nTo use them, "
                           "add the fields to the table with a program that edits "
                           "dBASE tables.")
                    .arg(fileName(f.file), field);
            }
            return QStringLiteral(
                       "%1 has no field %2, so its box stays empty and takes no "
                       "typing; the other boxes work as usual.\nTo use it, add the "
                       "field to the table with a program that edits dBASE tables.")
                .arg(fileName(f.file), field);
        case Kind::System:
            return systemFault(f);
        case Kind::None:
            break;
    }
    // Null, not merely empty: explainDataError tests isNull to learn that it must fall back on the
    // status's message. The switch has no default, so a compiler can warn when a new kind is left
    // without a case.
    return {};
}

// The engine's own message, as a sentence.
QString sentence(const std::string& message) {
    QString s = q(message);
    // The test guards s[0], and an empty message stays empty instead of turning into a lone full
    // stop. "bad header" becomes "Bad header."; a message that already ends in a full stop gets no
    // second one.
    if (!s.isEmpty()) {
        s[0] = s[0].toUpper();
        if (!s.endsWith(QLatin1Char('.'))) {
            s += QLatin1Char('.');
        }
    }
    return s;
}

}  // namespace

// The fault is optional: a status may carry just a code and a message. Words built from the fault
// come first, and the code is looked at only when there are none.
QString explainDataError(const Status& cause, const dbase::TextFormat& fmt) {
    const Fault* f = cause.fault();
    if (f != nullptr) {
        QString words = faultWords(*f, fmt);
        if (!words.isNull()) {
            return words;
        }
    }
    QString message = sentence(cause.message());
    // A fault whose kind has no words can still name its file, and then the advice below includes
    // a command for that file. Without a fault the path is empty, and a command with nothing to
    // check is not offered.
    const QString path = f != nullptr ? QDir::toNativeSeparators(q(f->file)) : QString();
    switch (cause.code()) {
        case Status::Code::Corruption:
            if (!path.isEmpty()) {
                return message + QStringLiteral(
                                     "\nThe file is damaged, or is not a table "
                                     "Tallymoor can read. \"tallydb check %1\" tells "
                                     "what is wrong; with --repair it mends what can "
                                     "be mended.")
                                     .arg(shellWord(path));
            }
            return message;
        case Status::Code::IOError:
            if (!path.isEmpty()) {
                return message + QStringLiteral(
                                     "\nCheck the disk, then try again; \"tallydb "
                                     "check %1\" tells whether the table is sound.")
                                     .arg(shellWord(path));
            }
            return message + QStringLiteral("\nCheck the disk, then try again.");
        // Other codes say nothing about what would help, so the message stands without a next
        // step.
        default:
            return message;
    }
}

QString systemReason(int err) {
    return reason(err);
}

QString explainFolderPlace(const FolderPlace& place, const QString& folder) {
    const QString shown = QDir::toNativeSeparators(folder);
    // Starts in lower case because two of the texts below join it after ", then ". The folder is
    // passed on unquoted, as initCommand does the quoting, and quoting twice would spoil the
    // command.
    const QString create = QStringLiteral(
                               "end Tallymoor and start it again and answer Yes when it "
                               "offers to create the folder, or run \"%1\" in a terminal.")
                               .arg(initCommand(folder));
    switch (place.kind) {
        case FolderPlace::Kind::NotAFolder: {
            const QString blocker = QDir::toNativeSeparators(place.blocker);
            // cleanPath removes trailing and doubled slashes, so /srv/books/ and /srv/books count
            // as one place. If the two still differ, the file stands higher up: for the folder
            // /srv/books/2024 and a file /srv/books, the text names both.
            const QString cause =
                QDir::cleanPath(place.blocker) == QDir::cleanPath(folder)
                    ? QStringLiteral(
                          "There is a file %1 where the data folder should be, so Tallymoor "
                          "can neither open nor create its tables there.")
                          .arg(blocker)
                    : QStringLiteral(
                          "The data folder %1 cannot be made: %2 is a file, not a folder.")
                          .arg(shown, blocker);
            // .old is added before quoting, so that the new name stays one shell word: '/srv/my
            // books.old'.
            return cause +
                   QStringLiteral("\nRename or move that file (for example mv %1 %2), then ")
                       .arg(shellWord(blocker), shellWord(blocker + QStringLiteral(".old"))) +
                   create;
        }
        case FolderPlace::Kind::CannotCreate: {
            const QString parent = QDir::toNativeSeparators(place.parent);
            const QString cause =
                isPermission(place.sysError)
                    ? QStringLiteral(
                          "The data folder %1 does not exist, and Tallymoor cannot create "
                          "it: your user may not write in %2.")
                          .arg(shown, parent)
                    : QStringLiteral(
                          "The data folder %1 does not exist, and Tallymoor cannot create "
                          "it in %2: %3.")
                          .arg(shown, parent, reason(place.sysError));
            // chmod works for a folder's owner (or root), so it is advised only when the user owns
            // the parent. An owner stopped by some other error gets the text further down.
            if (isPermission(place.sysError) && place.ownsParent) {
                return cause +
                       QStringLiteral(
                           "\nGive your user the right to write there (chmod u+w %1), then ")
                           .arg(shellWord(parent)) +
                       create;
            }
            // getpwuid returns null when the user id has no entry in the password database; the
            // literal $USER is then left for the shell to fill in. The entry belongs to the C
            // library and may be overwritten by a later call, so the name is copied at once.
            const passwd* user = ::getpwuid(::geteuid());
            const QString name =
                user != nullptr ? QString::fromLocal8Bit(user->pw_name) : QStringLiteral("$USER");
            return cause + QStringLiteral(
                               "\nAsk whoever looks after this computer to create the folder "
                               "and make it yours (for example sudo mkdir %1 && sudo chown %2 "
                               "%1), then run \"%3\" in a terminal and start Tallymoor again.")
                               .arg(shellWord(shown), name, initCommand(folder));
        }
        // The one explained kind that offers no way to create the folder: made while the share is
        // away, it would exist on this computer alone. place.share is followed by a full stop in
        // the text, so it should come without one.
        case FolderPlace::Kind::ShareNotMounted:
            return QStringLiteral(
                       "The data folder %1: the shared folder is not there (is the share "
                       "mounted?). %2.\nMount the share (or ask whoever looks after the "
                       "file server), then start Tallymoor again. Do not create the folder "
                       "here: the others would not see what you type.")
                .arg(shown, place.share);
        // Nothing stands in the way at these places, and the null string says so; the NoFolder
        // case of faultWords relies on it to go on with its own words.
        case FolderPlace::Kind::Folder:
        case FolderPlace::Kind::Missing:
            break;
    }
    return {};
}

QString initCommand(const QString& folder) {
    const QString clean = QDir::cleanPath(folder);
    // Both paths are cleaned before they are compared, so the default folder written with a
    // trailing slash still gets the short command.
    if (clean == QDir::cleanPath(defaultDataFolder())) {
        return QStringLiteral("tallydb init");
    }
    return QStringLiteral("tallydb init ") + shellWord(QDir::toNativeSeparators(clean));
}

}  // namespace tally::data
