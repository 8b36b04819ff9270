/*
 * Builds the introductory page with the program version and the undo button, and carries out the
 * undo. A press looks for a run that is not yet undone, asks the user about it, passes its id to
 * the agenda on the worker and reports success at the end. Unlike the operation pages, it sets no
 * handler.
 */
#include "app/pages/PageInfo.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <optional>

#include "app/ErrorBox.h"
#include "app/Version.h"
#include "base/AuxProj.h"
#include "journal/RunJournal.h"
#include "ops/MoneyS3Agenda.h"

TPageInfo::TPageInfo(QWidget* parent)
    : TTabPage(QStringLiteral("TabSheet1"), QStringLiteral("Info"),
               QStringLiteral(
                   "Nástroj pro hromadné oprace s daty Money S3, pro které neexistuje vhodná "
                   "funkce přímo v Money S3.\n\nPoužití na vlastní riziko. Operace nejdříve "
                   "zkoušet na zkušební databázi. Před změnou ostré databáze data zazálohovat."),
               {.FilterName = QString(), .Border = true, .Emphasis = true}, parent) {
    auto* version = new QLabel(QStringLiteral("Verze %1").arg(QString::fromUtf8(kDavkovnaVersion)));
    version->setObjectName(QStringLiteral("InfoVersion"));
    Body()->addWidget(version);
    auto* undo = new QPushButton(QStringLiteral("Vrátit poslední běh"));
    undo->setObjectName(QStringLiteral("UndoLastRun"));
    connect(undo, &QPushButton::clicked, this, [this] { UndoLastRun(); });
    auto* row = new QHBoxLayout;
    row->addWidget(undo);
    row->addStretch();
    Body()->addLayout(row);
}

void TPageInfo::UndoLastRun() {
    RunCommand(this, [this] {
        TMoneyS3Agenda& agenda = Agenda();
        std::optional<TJournalRun> last;
        // The first run in the agenda's order whose state is not "undone" is taken, so the newest
        // is found only while UndoRuns lists the newest first. A run left in state "undoing"
        // qualifies too.
        for (TJournalRun& run : agenda.UndoRuns())
            if (run.State != "undone") {
                last = std::move(run);
                break;
            }
        // Leaves the command here when the list is empty or holds only undone runs, so last has a
        // value below.
        if (!last) ProjError("Žádný běh k vrácení");
        // An undo that was stopped goes on where it stopped.
        const QString question =
            QStringLiteral(
                "%1 %2: %3 z %4, agenda %5, rok %6, změněných řádků %7?\n\n"
                "Řádky, které se od běhu znovu změnily, vrácení odmítne.")
                .arg(last->State == "undoing" ? QStringLiteral("Dokončit vracení běhu")
                                              : QStringLiteral("Vrátit běh"))
                .arg(last->Id)
                .arg(QString::fromStdString(last->Caption), QString::fromStdString(last->Started),
                     QString::fromStdString(last->Agenda), QString::fromStdString(last->Year))
                .arg(last->Rows);
        // Closing the box counts as a refusal, and nothing has been changed up to here.
        if (QMessageBox::question(this, ApplicationTitle(), question) != QMessageBox::Yes) return;
        // On the worker, as an operation runs: the window stays painted, and a long undo shows
        // the progress dialog whose "Přerušit" stops it between two rows. The window shows an
        // error; a stopped undo says so in the log.
        bool undone = false;
        const std::int64_t id = last->Id;
        // The lambda holds references to locals of this function, so RunLong must not return
        // before the work has ended.
        RunLong([&agenda, id, &undone] {
            agenda.UndoRun(id, false);
            // Reached only when UndoRun returns normally; an exception leaves the flag false, and
            // the success message is not shown.
            undone = true;
        });
        if (undone)
            QMessageBox::information(this, ApplicationTitle(),
                                     QStringLiteral("Běh %1 byl vrácen.").arg(id));
    });
}
