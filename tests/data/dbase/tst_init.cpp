// Setting up the data folder (initDataFolder, behind `tallydb init` and the program's first
// run): the fourteen tables with their structure, tables that are there left alone, and every
// failure reported with its file and cause.
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

#include "data/dbase/schema.h"
#include "data/dbase/sharedfolder.h"
#include "fixtures.h"
#include "support/faults.h"
#include "support/files.h"

using namespace tally::dbase;
using namespace fixtures;
using Outcome = TableInit::Outcome;
using tally::testsupport::snapshot;

// Runs initDataFolder on folders under one temporary directory and holds the DataFolderInit it
// returns against what is then on disk. A slot with a _data partner runs once for each row of it.
// The slots that share dir_ each work in a subfolder of their own name, so none depends on what
// another left behind. Conditions that reach the whole process, such as the umask, a file size
// limit or another user, are undone before the checks, since a failed check returns from the slot
// at once.
class TestInit : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // A group folder works for every member: what init makes takes the user's umask.
    void createsWithTheUsersUmask_data() {
        QTest::addColumn<int>("mask");
        // The masks are octal. 002 takes away only writing by others, so a folder comes out as
        // 0775 and a file as 0664.
        QTest::newRow("umask 002, a group's folder") << 002;
        QTest::newRow("umask 022") << 022;
        QTest::newRow("umask 077") << 077;
    }
    void createsWithTheUsersUmask() {
        QFETCH(int, mask);
        // umask() sets the mask for the whole process and returns the old one, which goes back
        // right after the call under test; a check that failed in between would leave the mask to
        // the later tests.
        const mode_t old = ::umask(static_cast<mode_t>(mask));
        // arg() prints the mask in decimal, so 022 gives "umask18"; the name differs for each row,
        // and each row starts without a folder.
        const std::string folder = str(dir_.filePath(QStringLiteral("umask%1").arg(mask)));
        const auto init = initDataFolder(folder);
        ::umask(old);
        QVERIFY2(init.status(), init.status().message().c_str());
        struct stat st {};
        QCOMPARE(::stat(folder.c_str(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0777u & ~static_cast<unsigned>(mask));
        QCOMPARE(::stat((folder + "/Vendors.dbf").c_str(), &st), 0);
        // Files start from 0666 and folders from 0777, as only a folder needs the execute bits, to
        // be entered. With mask 077 that makes 0600 here and 0700 above.
        QCOMPARE(st.st_mode & 0777, 0666u & ~static_cast<unsigned>(mask));
    }

    // The rule for a share that is not mounted: a link to a missing target on the way, or an
    // fstab mount point that mountinfo does not show; a plain missing folder is none.
    void tellsAShareThatIsNotMounted() {
        const QString root = dir_.filePath(QStringLiteral("shares"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/srv/empty")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/srv/mounted/Tally")));
        // The first argument is the target and the second the link. srv/gone is never made, so
        // this link points nowhere, while the next one leads into the mounted share.
        QVERIFY(QFile::link(root + QStringLiteral("/srv/gone/Tally"),
                            root + QStringLiteral("/dangling")));
        QVERIFY(QFile::link(root + QStringLiteral("/srv/mounted/Tally"),
                            root + QStringLiteral("/good")));
        const QString fstab = root + QStringLiteral("/fstab");
        const QString mountinfo = root + QStringLiteral("/mountinfo");
        // Both folders are mount points in this fstab, and its first line is a comment to be
        // passed over. The mountinfo below shows only srv/mounted (its fifth field is the mount
        // point), which leaves srv/empty as the one not mounted.
        QVERIFY(writeAll(fstab,
                         ("# office\nserver:/business " + root + "/srv/empty nfs4 defaults 0 0\n" +
                          "server:/b " + root + "/srv/mounted nfs4 defaults 0 0\n")
                             .toUtf8()));
        QVERIFY(
            writeAll(mountinfo,
                     ("36 35 0:42 / " + root + "/srv/mounted rw - nfs4 server:/b rw\n").toUtf8()));
        // Asks with the test's own two files, so the mounts of the machine play no part. An empty
        // answer means that no unmounted share was found.
        const auto said = [&](const QString& folder) {
            return QString::fromStdString(shareNotMounted(str(folder), str(fstab), str(mountinfo)));
        };
        QVERIFY(said(root + QStringLiteral("/dangling"))
                    .contains(QStringLiteral("which is not there")));
        // The broken link is now a parent of the folder asked for, so looking at the last part of
        // the path alone would miss it.
        QVERIFY(said(root + QStringLiteral("/dangling/sub"))
                    .contains(QStringLiteral("which is not there")));
        QVERIFY(said(root + QStringLiteral("/srv/empty")).contains(QStringLiteral("not mounted")));
        QVERIFY(said(root + QStringLiteral("/srv/empty/Tally"))
                    .contains(QStringLiteral("not mounted")));
        QVERIFY(said(root + QStringLiteral("/srv/mounted/Tally")).isEmpty());
        QVERIFY(said(root + QStringLiteral("/good")).isEmpty());
        // No link and no fstab entry lies on this path, so the folder is merely one still to be
        // made and must not be taken for a share.
        QVERIFY(said(root + QStringLiteral("/missing/Tally")).isEmpty());
    }

    void makesTheFolderAndEveryTableWithItsStructure() {
        const QString folder = dir_.filePath("new/parents/Tally");
        const DataFolderInit init = initDataFolder(str(folder));
        QVERIFY2(init.status(), init.status().message().c_str());
        QVERIFY(init.folder);
        // The tables are reported in schema order, and the loop relies on it: one index serves the
        // schema, the report and, as every table is new here, created() too. The sizes are
        // therefore compared first.
        QCOMPARE(init.tables.size(), dataFolderSchema().size());
        QCOMPARE(init.created().size(), std::size_t(14));
        for (std::size_t i = 0; i < init.tables.size(); ++i) {
            const TableSchema& schema = dataFolderSchema()[i];
            const TableInit& t = init.tables[i];
            QCOMPARE(t.table, schema.table);
            QCOMPARE(t.path, str(folder) + "/" + schema.table + ".dbf");
            QCOMPARE(init.created()[i], t.path);
            QVERIFY(t.outcome == Outcome::Created);
            // Reading the file back shows that the structure reached the disk, which the reported
            // outcome alone would not.
            auto opened = Table::open(t.path);
            QVERIFY2(opened, t.path.c_str());
            const Table& table = **opened;
            QCOMPARE(table.recordCount(), 0U);
            QCOMPARE(table.codePage(), 1252);
            QCOMPARE(table.fields().size(), schema.fields.size());
            for (std::size_t k = 0; k < schema.fields.size(); ++k) {
                QCOMPARE(table.fields()[k].name, schema.fields[k].name);
                QVERIFY(table.fields()[k].type == schema.fields[k].type);
                QCOMPARE(table.fields()[k].width, std::uint16_t(schema.fields[k].width));
                QCOMPARE(table.fields()[k].decimals, schema.fields[k].decimals);
            }
        }
        // Nothing else: no memo file, no temporary file left over.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 14);
    }

    void leavesEveryTableThatIsThereAlone() {
        const QString folder = dir_.filePath("partial");
        QVERIFY(QDir().mkpath(folder));
        // A table in another case with a record, and a file under a table's name that is no
        // table at all: neither is opened, changed or replaced.
        QVERIFY(
            makeTable(folder + "/VENDORS.DBF", {{"NAME", FieldType::Character, 5}}, {{"Acme"}}));
        QVERIFY(writeAll(folder + "/zeft.dbf", "not a table"));
        const auto before = snapshot(folder);

        DataFolderInit init = initDataFolder(str(folder));
        QVERIFY(init.status());
        // Fourteen tables less the two that are there.
        QCOMPARE(init.created().size(), std::size_t(12));
        QVERIFY(init.tables[0].outcome == Outcome::Existed);
        // The path keeps the spelling found on disk, not the schema's "Vendors.dbf", so a caller
        // can open it where case matters.
        QCOMPARE(init.tables[0].path, str(folder) + "/VENDORS.DBF");
        QVERIFY(init.tables[9].outcome == Outcome::Existed);
        QCOMPARE(init.tables[9].path, str(folder) + "/zeft.dbf");
        auto after = snapshot(folder);
        // value() does not add a missing key, so the count below still tells what was on disk. A
        // Vendors.dbf made beside VENDORS.DBF would bring it to 15.
        for (auto it = before.begin(); it != before.end(); ++it)
            QCOMPARE(after.value(it.key()), it.value());
        QCOMPARE(after.size(), 14);

        // A second run finds all fourteen and changes no byte.
        init = initDataFolder(str(folder));
        QVERIFY(init.status());
        QVERIFY(init.created().empty());
        for (const auto& t : init.tables)
            QVERIFY(t.outcome == Outcome::Existed);
        // Comparing the whole snapshots also catches a file added or removed.
        QCOMPARE(snapshot(folder), after);
    }

    void failuresNameTheirFileAndCause_data() {
        // The test picks its setup by this text. A text it does not know falls into its last
        // branch, the full disk.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("folderMade");
        // "@" stands for the root folder, whose path is known only once the test runs.
        QTest::addColumn<QString>("message");  // the status's first line, after the folder
        // Each holds for root too.
        QTest::newRow("a file where a folder must be")
            << "file in the path" << false
            << "@/file/Tally: cannot create the folder: Not a "
               "directory";
        QTest::newRow("the folder is a file")
            << "folder is a file" << false << "@/file is not a folder";
        QTest::newRow("a folder one may not write to")
            << "read-only parent" << false
            << "@/locked/Tally: cannot create the folder: Permission denied";
        // The full disk is played by a limit on file size, hence this cause. Invent is the first
        // table that has to be written, as Vendors is there already.
        QTest::newRow("a full disk")
            << "full disk" << true << "@/Tally/Invent.dbf: cannot write: File too large";
    }

    void failuresNameTheirFileAndCause() {
        QFETCH(QString, fault);
        QFETCH(bool, folderMade);
        QFETCH(QString, message);
        QTemporaryDir base;
        QString root = base.path();
        QString folder = root + "/Tally";
        // Held by pointer, so that only the branch that needs a guard makes it, and a check that
        // fails early still lifts it. Being declared after base, both go before its folder is
        // removed.
        std::unique_ptr<tally::testsupport::FileSizeLimit> limit;
        std::unique_ptr<tally::testsupport::UnprivilegedUser> user;
        if (fault == "file in the path" || fault == "folder is a file") {
            QVERIFY(writeAll(root + "/file", "x"));
            folder = root + (fault == "folder is a file" ? "/file" : "/file/Tally");
        } else if (fault == "read-only parent") {
            // Root may write whatever the mode bits say, so the 0555 below stops nobody unless the
            // process runs as an ordinary user. The root path moves to that user's folder, and the
            // expected message follows it.
            user = std::make_unique<tally::testsupport::UnprivilegedUser>();
            QVERIFY(user->isActive());
            root = user->folder();
            QVERIFY(QDir().mkpath(root + "/locked"));
            QVERIFY(::chmod(QFile::encodeName(root + "/locked").constData(), 0555) == 0);
            folder = root + "/locked/Tally";
        } else {
            // Vendors is there already; every other table fails to be written.
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(makeTable(folder + "/Vendors.dbf", {{"NAME", FieldType::Character, 5}}));
            // Set only after Vendors is written. A dBASE header takes 32 bytes, 32 more for each
            // field and an end byte, so three fields already need 129, past the limit of 100.
            limit = std::make_unique<tally::testsupport::FileSizeLimit>(100);
            QVERIFY(limit->ok());
        }

        const DataFolderInit init = initDataFolder(str(folder));
        // Both guards go before the first check, so that the checks and the test's own output run
        // under normal conditions.
        limit.reset();
        user.reset();

        const tally::Status st = init.status();
        QVERIFY(!st);
        QCOMPARE(bool(init.folder), folderMade);
        // For a message of one line find() gives npos, and substr() then takes all of it.
        const std::string first = st.message().substr(0, st.message().find('\n'));
        QCOMPARE(QString::fromStdString(first), QString(message).replace("@", root));
        // Without a folder no table is tried, so the list is empty rather than full of failures.
        if (!folderMade) {
            QVERIFY(init.tables.empty());
            QVERIFY(!QFileInfo(folder).isDir());
            return;
        }
        // Each table that could not be written is reported, by its file, and left out whole.
        QVERIFY(st.code() == tally::Status::Code::IOError);
        // Thirteen failures, one to a line, have twelve line breaks between them.
        QCOMPARE(std::count(st.message().begin(), st.message().end(), '\n'), 12);
        QVERIFY(init.tables[0].outcome == Outcome::Existed);
        for (std::size_t i = 1; i < init.tables.size(); ++i) {
            QVERIFY(init.tables[i].outcome == Outcome::Failed);
            QVERIFY(st.message().find(init.tables[i].failure.message()) != std::string::npos);
            QVERIFY(init.tables[i].failure.message().starts_with(init.tables[i].path + ": "));
        }
        // Hidden files are listed too, so a temporary file with a leading dot would also show up
        // as left over.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"Vendors.dbf"});
    }
};

// This main() makes no application object. The .moc file is included below because a class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestInit)
#include "tst_init.moc"
