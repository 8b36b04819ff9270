// The button "Vrátit poslední běh" of the Info page, as a user uses it: a real run changes the
// demo agenda, the user presses the button, reads the run's description in the question, answers
// No (nothing changes) and then Yes (the run is undone and the box says so). One window for the
// whole, in this order: first no run is recorded, then one is.

#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/MainForm.h"
#include "journal/RunJournal.h"
#include "money/DBMoney.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/dm_MoneyS3.h"
#include "tests/app/DemoWindow.h"
#include "tests/app/ModalBox.h"

namespace {

// Reads the question that opens next and answers it with `button`.
void AnswerNextQuestion(QString& text, QMessageBox::StandardButton button, int triesLeft = 200) {
    QTimer::singleShot(10, [&text, button, triesLeft] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box && triesLeft > 0) return AnswerNextQuestion(text, button, triesLeft - 1);
        QVERIFY(box);
        text = box->text();
        QTest::mouseClick(box->button(button), Qt::LeftButton);
    });
}

bool Deleted(TMoneyS3Agenda& agenda, const std::string& doklad) {
    std::unique_ptr<TMoneyTable> faktury = agenda.OpenAgendaTable("VFaktury", agenda.FRok);
    faktury->SetIndexFieldNames("Doklad");
    faktury->Open();
    if (!faktury->SeekKey({doklad})) return false;
    return faktury->FieldNamed("FlagDel").GetBool();
}

}  // namespace

class TUndoButtonTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        PrepareDemoData(FFolder, "davkovna", 20);
        OpenDemoWindow(FDM, FWindow);
    }
    void cleanupTestCase() { CloseDemoWindow(FDM, FWindow); }

    void NoRunSaysSo() {
        QString text;
        OnNextMessageBox([&text](QMessageBox& box) { text = box.text(); });
        QTest::mouseClick(Button(), Qt::LeftButton);
        QVERIFY2(text.contains(QStringLiteral("Žádný běh k vrácení")), qPrintable(text));
    }

    void AsksWithTheRunsDescriptionThenUndoes() {
        TMoneyS3Agenda& agenda = *FDM->AgendaContext();
        TFakturyFilter filter;
        filter.FPrefixAllow = "FV202600001";
        agenda.VymazaniFaktur(filter);
        QVERIFY(Deleted(agenda, "FV202600001"));

        QString question;
        AnswerNextQuestion(question, QMessageBox::No);
        QTest::mouseClick(Button(), Qt::LeftButton);
        for (const char* part : {"Vrátit běh 1", "Vymazání v.faktur", "agenda NOVAK", "rok 2026"})
            QVERIFY2(question.contains(QString::fromUtf8(part)), qPrintable(question));
        QVERIFY(Deleted(agenda, "FV202600001"));

        QString done;
        AnswerNextQuestion(question, QMessageBox::Yes);
        QTimer::singleShot(
            50, [&done] { OnNextMessageBox([&done](QMessageBox& box) { done = box.text(); }); });
        QTest::mouseClick(Button(), Qt::LeftButton);
        QCOMPARE(done, QStringLiteral("Běh 1 byl vrácen."));
        QVERIFY(!Deleted(agenda, "FV202600001"));
        QCOMPARE(QString::fromStdString(agenda.UndoRuns().front().State), QStringLiteral("undone"));
    }

private:
    QPushButton* Button() const {
        auto* button = FWindow->findChild<QPushButton*>(QStringLiteral("UndoLastRun"));
        if (!button) qFatal("no undo button");
        return button;
    }

    QTemporaryDir FFolder;
    std::unique_ptr<TMoneyS3DM> FDM;
    std::unique_ptr<TForm1> FWindow;
};

QTEST_MAIN(TUndoButtonTest)
#include "UndoButtonTest.moc"
