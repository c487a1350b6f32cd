// Qt's own translations follow the desktop's language. Runs under a German locale
// (LANG=de_DE.UTF-8, made by the test set-up), so the start-up's own steps pick it up from
// the environment as they do on a German desktop.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "app/startup.h"

class TranslationsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void messageBoxButtonsFollowTheDesktop_data();
    void messageBoxButtonsFollowTheDesktop();
    void fileDialogButtonsFollowTheDesktop();
    void rightToLeftLanguagesKeepTheFormsLeftToRight();
};

void TranslationsTest::initTestCase() {
    QCOMPARE(QLocale::system().name(), QStringLiteral("de_DE"));
    tally::app::setApplicationNames();
    QVERIFY2(tally::app::loadQtTranslations(),
             "qtbase_de.qm was not found: is qt6-translations-l10n installed?");
}

void TranslationsTest::messageBoxButtonsFollowTheDesktop_data() {
    QTest::addColumn<QMessageBox::StandardButton>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("Cancel") << QMessageBox::Cancel << QStringLiteral("Abbrechen");
    QTest::newRow("Yes") << QMessageBox::Yes << QStringLiteral("&Ja");
    QTest::newRow("Close") << QMessageBox::Close << QStringLiteral("Schließen");
}

void TranslationsTest::messageBoxButtonsFollowTheDesktop() {
    QFETCH(QMessageBox::StandardButton, button);
    QFETCH(QString, text);
    QMessageBox box;
    box.setStandardButtons(button);
    QCOMPARE(box.button(button)->text(), text);
}

void TranslationsTest::fileDialogButtonsFollowTheDesktop() {
    // The dialog Open Text shows, as Qt draws it where the desktop offers none of its own.
    QFileDialog dialog(nullptr, QStringLiteral("Open"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    QCOMPARE(buttons->button(QDialogButtonBox::Open)->text(), QStringLiteral("&Öffnen"));
    // The program's own caption stays as it is.
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Open"));
}

void TranslationsTest::rightToLeftLanguagesKeepTheFormsLeftToRight() {
    QLocale::setDefault(QLocale(QLocale::Hebrew, QLocale::Israel));
    QVERIFY(tally::app::loadQtTranslations());
    QCoreApplication::processEvents();
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Cancel);
    QVERIFY(box.button(QMessageBox::Cancel)->text() != QStringLiteral("Cancel"));
    QCOMPARE(box.layoutDirection(), Qt::LeftToRight);
    QLocale::setDefault(QLocale::system());
}

QTEST_MAIN(TranslationsTest)
#include "tst_translations.moc"
