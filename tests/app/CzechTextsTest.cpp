// What a Czech user sees of Qt's own texts once the program has loaded Qt's Czech catalogue:
// the buttons of the confirmation box and the context menu of an edit field; and the Info page
// with the program's version.

#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/Translations.h"
#include "app/Version.h"
#include "app/pages/PageInfo.h"

// Checks the Czech wording of Qt's standard texts and the version label of the Info page. The
// translators installed at the start stay in force for the whole process, so the later tests build
// their widgets after that and read the texts straight from them. No main window or agenda data is
// needed.
class CzechTextsTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this slot before the tests and skips them all if it fails, so a missing
    // catalogue gives one clear message.
    void initTestCase() {
        QVERIFY2(InstallQtTranslations(*QCoreApplication::instance(),
                                       QLocale(QLocale::Czech, QLocale::Czechia)),
                 "qtbase_cs.qm not found: install qt6-translations-l10n");
    }

    void theEditMenuOffersItsCommandsInCzech() {
        QLineEdit edit;
        edit.setText(QStringLiteral("FV2026"));
        edit.selectAll();
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        // Mnemonic and shortcut are cut off before comparing: "&Kopírovat\tCtrl+C" becomes
        // "Kopírovat".
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) texts << action->text().remove(u'&').section(u'\t', 0, 0);
        QVERIFY2(texts.contains(QStringLiteral("Kopírovat")), qPrintable(texts.join(u'|')));
        QVERIFY2(texts.contains(QStringLiteral("Vyjmout")), qPrintable(texts.join(u'|')));
        QVERIFY2(texts.contains(QStringLiteral("Vložit")), qPrintable(texts.join(u'|')));
        for (const char* english : {"Copy", "Cut", "Paste", "Undo", "Redo", "Select All"})
            QVERIFY2(!texts.contains(QString::fromLatin1(english)), english);
    }

    void theConfirmationBoxSaysOkAndZrusit() {
        QStringList buttons;
        // Armed before getText, which blocks in its own event loop; the timer fires inside that
        // loop, when the box is the active modal widget.
        QTimer::singleShot(0, [&buttons] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box) return;
            for (QPushButton* button : box->findChildren<QPushButton*>())
                buttons << button->text().remove(u'&');
            // Queued, so the box closes only after this lambda has returned; getText then returns
            // too.
            QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
        });
        QInputDialog::getText(nullptr, QStringLiteral("Potvrzení"), QStringLiteral("Napište"));
        // Sorted because the order of the buttons depends on the platform's style.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Zrušit")}));
    }

    void theInfoPageShowsTheVersion() {
        TPageInfo page;
        auto* version = page.findChild<QLabel*>(QStringLiteral("InfoVersion"));
        QVERIFY(version);
        QCOMPARE(version->text(), QStringLiteral("Verze ") + QString::fromUtf8(kDavkovnaVersion));
    }
};

QTEST_MAIN(CzechTextsTest)
#include "CzechTextsTest.moc"
