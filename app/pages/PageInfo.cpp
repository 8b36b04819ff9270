#include "app/pages/PageInfo.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <optional>

#include "app/Busy.h"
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
        for (TJournalRun& run : agenda.UndoRuns())
            if (run.State != "undone") {
                last = std::move(run);
                break;
            }
        if (!last) ProjError("Žádný běh k vrácení");
        const QString question =
            QStringLiteral(
                "Vrátit běh %1: %2 z %3, agenda %4, rok %5, změněných řádků %6?\n\n"
                "Řádky, které se od běhu znovu změnily, vrácení odmítne.")
                .arg(last->Id)
                .arg(QString::fromStdString(last->Caption), QString::fromStdString(last->Started),
                     QString::fromStdString(last->Agenda), QString::fromStdString(last->Year))
                .arg(last->Rows);
        if (QMessageBox::question(this, ApplicationTitle(), question) != QMessageBox::Yes) return;
        {
            const TWaitCursor wait;
            agenda.UndoRun(last->Id, false);
        }
        QMessageBox::information(this, ApplicationTitle(),
                                 QStringLiteral("Běh %1 byl vrácen.").arg(last->Id));
    });
}
