// Note files on disk and the notes template.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "docdump.h"
#include "records/rtf/rtf.h"
#include "support/faults.h"
#include "support/files.h"
#include "support/waits.h"

using namespace tally;

namespace {

using tally::testsupport::kWaitMs;
using testsupport::readAll;
using testsupport::writeAll;

// Status holds a std::string. fromStdString decodes it as UTF-8, so messages can be searched for
// QString paths and reasons.
QString message(const Status& s) {
    return QString::fromStdString(s.message());
}

}  // namespace

// Checks loading and saving of note files, including each failure message, and the text and format
// of the notes template. Qt Test runs the private slots in declaration order and calls init()
// before every test function and again before every data row, so no row sees files left in the
// temporary folder by another. A slot ending in _data supplies the rows for the slot of the same
// name. The failure tests share one pattern: the status must not be ok, the message must name the
// file or the reason, and what was there before must be unchanged.
class TestFiles : public QObject {
    Q_OBJECT
private slots:
    void init();
    void loadFileReadsRichText();
    void loadFailureNamesFileAndReason_data();
    void loadFailureNamesFileAndReason();
    void unreadableFileIsRefused();
    void saveReplacesAnExistingFile();
    void saveFailureNamesFileAndReason_data();
    void saveFailureNamesFileAndReason();
    void failedWriteLeavesTheEarlierFileWhole();
    void saveIntoReadOnlyFolderFails();
    void templateIsTheFormsInitialText();
    void templateLoadsAsOneEmptyParagraph_data();
    void templateLoadsAsOneEmptyParagraph();
    void typedTextTakesTheTemplateFontAndSize();

private:
    // Owns the current folder. Assigning a new one in init() destroys the previous QTemporaryDir,
    // which deletes its folder and contents.
    std::unique_ptr<QTemporaryDir> dir_;
    // Only builds a name and creates nothing. It needs the dir_ that init() sets, so it must not
    // be called from a _data slot, which runs before init().
    QString path(const QString& name) const { return dir_->filePath(name); }
};

void TestFiles::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestFiles::loadFileReadsRichText() {
    // The space after \par ends the control word and is not text, so the second paragraph is
    // "world" without a leading blank.
    QVERIFY(writeAll(path("n.rtf"), "{\\rtf1 {\\b hello}\\par world}"));
    QTextDocument doc;
    const Status s = rtf::loadFile(path("n.rtf"), &doc);
    QVERIFY2(s.ok(), s.message().c_str());
    QCOMPARE(rtftest::text(doc), QStringLiteral("hello\nworld"));
}

void TestFiles::loadFailureNamesFileAndReason_data() {
    QTest::addColumn<QString>("name");  // inside the temporary folder; empty: no name at all
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no file name, as after a cancelled dialog")
        << QString() << QByteArray() << "no file name";
    QTest::newRow("missing file") << "missing.rtf" << QByteArray() << "no such file";
    QTest::newRow("a folder") << "folder.rtf" << QByteArray() << "is a folder";
    // The content starts like real rich text, so the refusal has to come from the size and not
    // from the "not a rich text file" check.
    QTest::newRow("over 512 MB is too large, refused before it is read")
        << "huge.rtf" << QByteArray("{\\rtf1 ") << "too large";
    QTest::newRow("plain text is not rich text")
        << "plain.rtf" << QByteArray("just words") << "not a rich text file";
    // QByteArray("") is empty but not null, so the test does create this file. The rows with a
    // null QByteArray() get no file written.
    QTest::newRow("empty file is not rich text")
        << "empty.rtf" << QByteArray("") << "not a rich text file";
}

void TestFiles::loadFailureNamesFileAndReason() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    // An empty name is passed on as it is. Through path() it would name the temporary folder and
    // test the wrong case.
    const QString file = name.isEmpty() ? QString() : path(name);
    if (name == "folder.rtf") {
        QVERIFY(QDir().mkpath(file));
    } else if (!content.isNull()) {
        QVERIFY(writeAll(file, content));
    }
    if (name == "huge.rtf") {
        QFile f(file);  // sparse: it takes no room on the disk
        // One byte over the limit: 512 * 1024 * 1024 + 1 = 536870913 bytes.
        QVERIFY(f.resize(qint64{512} * 1024 * 1024 + 1));
    }
    QTextDocument doc;
    // Marker text: a refused load must leave the caller's document as it was, not cleared or half
    // filled.
    doc.setPlainText(QStringLiteral("kept"));
    const Status s = rtf::loadFile(file, &doc);
    QVERIFY(!s.ok());
    QVERIFY2(message(s).contains(reason), s.message().c_str());
    QVERIFY2(message(s).contains(file), s.message().c_str());
    QCOMPARE(doc.toPlainText(), QStringLiteral("kept"));
}

void TestFiles::unreadableFileIsRefused() {
    // /proc/self/mem opens but fails to read at offset 0, for every user.
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("kept"));
    Status s = rtf::loadFile(QStringLiteral("/proc/self/mem"), &doc);
    QVERIFY(!s.ok());
    QVERIFY2(message(s).contains("/proc/self/mem"), s.message().c_str());
    QCOMPARE(doc.toPlainText(), QStringLiteral("kept"));

    // A file its owner may not read, as a user the permissions bind.
    testsupport::UnprivilegedUser user;
    // Root ignores permission bits, so without the switch of user the locked file could still be
    // read and the load would succeed.
    QVERIFY(user.isActive());
    QVERIFY(writeAll(user.filePath("locked.rtf"), "{\\rtf1 secret}"));
    // An empty permission set clears every bit. This has to come after the write, which needs
    // access to the file.
    QVERIFY(QFile::setPermissions(user.filePath("locked.rtf"), QFileDevice::Permissions()));
    s = rtf::loadFile(user.filePath("locked.rtf"), &doc);
    QVERIFY(!s.ok());
    QVERIFY2(message(s).contains("cannot be read"), s.message().c_str());
    QCOMPARE(doc.toPlainText(), QStringLiteral("kept"));
}

void TestFiles::saveReplacesAnExistingFile() {
    QVERIFY(writeAll(path("n.rtf"), "old content that is longer than the new one, much longer"));
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("new"));
    const Status s = rtf::saveFile(path("n.rtf"), doc);
    QVERIFY2(s.ok(), s.message().c_str());
    // Comparing all the bytes also catches any tail of the old content left behind the new.
    QCOMPARE(readAll(path("n.rtf")), rtf::write(doc));

    QTextDocument back;
    QVERIFY(rtf::loadFile(path("n.rtf"), &back).ok());
    QCOMPARE(back.toPlainText(), QStringLiteral("new"));
}

void TestFiles::saveFailureNamesFileAndReason_data() {
    QTest::addColumn<QString>("file");  // "@" stands for the temporary folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("no file name, as after a cancelled dialog") << QString() << "no file name";
    QTest::newRow("a folder") << "@"
                              << "is a folder";
    QTest::newRow("a folder that does not exist") << "@/no/such/folder/n.rtf"
                                                  << "cannot be written";
    QTest::newRow("a device is not replaced") << "/dev/null"
                                              << "not a regular file";
}

void TestFiles::saveFailureNamesFileAndReason() {
    QFETCH(QString, file);
    QFETCH(QString, reason);
    // The rows are built before init() makes this row's folder, so they carry "@" and the real
    // path is filled in here. "@" alone becomes the folder itself.
    file.replace(u'@', dir_->path());
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("text"));
    const Status s = rtf::saveFile(file, doc);
    QVERIFY(!s.ok());
    QVERIFY2(message(s).contains(reason), s.message().c_str());
    QVERIFY2(message(s).contains(file), s.message().c_str());
    // A save that renamed a new file over the device would leave a regular file there, so the
    // device must still exist and still not be one.
    if (file == "/dev/null") {
        QVERIFY(!QFileInfo(file).isFile());
        QVERIFY(QFileInfo(file).exists());
    }
}

void TestFiles::failedWriteLeavesTheEarlierFileWhole() {
    // A file size limit makes the write fail part-way, as a full disk would.
    const QByteArray earlier = "{\\rtf1 the earlier notes}";
    QVERIFY(writeAll(path("n.rtf"), earlier));
    QTextDocument doc;
    // 20000 characters take more than 4096 bytes in any encoding, so the write must hit the limit.
    doc.setPlainText(QString(20000, u'x'));

    // Declared outside the block so that the status outlives the limit object, which is gone
    // before the checks below run.
    Status s = Status::OK();
    {
        testsupport::FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        s = rtf::saveFile(path("n.rtf"), doc);
    }

    QVERIFY(!s.ok());
    QVERIFY2(message(s).contains(path("n.rtf")), s.message().c_str());
    QCOMPARE(readAll(path("n.rtf")), earlier);
    // Nothing but the earlier file may be listed, so a partly written helper file left beside it
    // would fail here.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{"n.rtf"});
}

void TestFiles::saveIntoReadOnlyFolderFails() {
    // A folder its owner may not write in, as a user the permissions bind.
    testsupport::UnprivilegedUser user;
    QVERIFY(user.isActive());
    const QString folder = user.filePath("ro");
    QVERIFY(QDir().mkpath(folder));
    const QString file = user.filePath("ro/n.rtf");
    QVERIFY(writeAll(file, "{\\rtf1 earlier}"));
    // Read and execute let the owner list and enter the folder but not create, rename or remove
    // entries. The permissions of n.rtf itself are not changed.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("new"));
    const Status s = rtf::saveFile(file, doc);
    // Restored before the first check, because a failing QVERIFY returns at once and would leave a
    // folder whose contents cannot be deleted.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!s.ok());
    QVERIFY2(message(s).contains(file), s.message().c_str());
    QCOMPARE(readAll(file), QByteArray("{\\rtf1 earlier}"));
}

void TestFiles::templateIsTheFormsInitialText() {
    const QByteArray expected =
        "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fnil MS Sans Serif;}{\\f1\\fnil"
        "\\fcharset2 Symbol;}{\\f2\\fswiss\\fprq2 System;}{\\f3\\fnil\\fprq2 MS Sans Serif;}}\r\n"
        "{\\colortbl\\red0\\green0\\blue0;}\r\n"
        "\\deflang1033\\pard\\plain\\f0\\fs24 \r\n"
        "\\par }\r\n";
    // Guards the literal above against a typing slip before it is used as the reference.
    QCOMPARE(expected.size(), 223);
    QCOMPARE(rtf::notesTemplate(24), expected);
    QByteArray employee = expected;
    // \fs counts half points, so 24 is 12 points and 20 is 10 points. The two templates may differ
    // in nothing else.
    employee.replace("\\fs24 ", "\\fs20 ");
    QCOMPARE(rtf::notesTemplate(20), employee);
}

void TestFiles::templateLoadsAsOneEmptyParagraph_data() {
    QTest::addColumn<int>("halfPoints");
    QTest::addColumn<QString>("format");
    QTest::newRow("nine editors: 12 points") << 24 << "MS Sans Serif 12";
    QTest::newRow("employee editor: 10 points") << 20 << "MS Sans Serif 10";
}

void TestFiles::templateLoadsAsOneEmptyParagraph() {
    QFETCH(int, halfPoints);
    QFETCH(QString, format);
    QTextDocument doc;
    QVERIFY(rtf::read(rtf::notesTemplate(halfPoints), &doc).ok());
    // The template ends its only paragraph with \par, which must not open a second, empty one.
    QCOMPARE(doc.blockCount(), 1);
    QVERIFY(doc.isEmpty());
    // An empty paragraph has no characters to carry a format, so the font must be stored as the
    // block's character format.
    QCOMPARE(rtftest::describe(doc.begin().charFormat()), format);

    QTextCursor at0(&doc);
    QCOMPARE(rtftest::describe(at0.charFormat()), format);
    // Inserted text takes the cursor's format, which shows that the template's font reaches real
    // characters.
    at0.insertText(QStringLiteral("typed"));
    QCOMPARE(rtftest::describeAt(doc, 0), format);
}

void TestFiles::typedTextTakesTheTemplateFontAndSize() {
    QTextEdit edit;
    edit.setObjectName(QStringLiteral("RichTextBox1"));
    // A font unlike the template's in both family and size, so falling back to the widget's own
    // font would show in the last check.
    edit.setFont(QFont(QStringLiteral("DejaVu Serif"), 7));  // not what the template says
    edit.setText(QStringLiteral("earlier text"));
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit, kWaitMs));
    // Reads straight into the document the widget is already showing. The earlier text must go,
    // and typing must pick up the new format without further setup.
    QVERIFY(rtf::read(rtf::notesTemplate(20), edit.document()).ok());
    edit.setFocus();
    QTest::keyClicks(&edit, QStringLiteral("abc"));
    QCOMPARE(edit.toPlainText(), QStringLiteral("abc"));
    QCOMPARE(rtftest::describeAt(*edit.document(), 1), QStringLiteral("MS Sans Serif 10"));
}

// Supplies main() with the application object that the QTextEdit test needs. The moc include has
// to follow the class, since Q_OBJECT is used in a source file.
QTEST_MAIN(TestFiles)
#include "tst_files.moc"
