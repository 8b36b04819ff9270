#include "app/pages/PageVymazaniFaktur.h"

#include <QBoxLayout>
#include <QInputDialog>
#include <QLineEdit>

#include "app/Busy.h"
#include "app/OperationRun.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/VymazaniFaktur.h"
#include "ops/fr_FilterVFaktury.h"

TPageVymazaniFaktur::TPageVymazaniFaktur(QWidget* parent)
    : TTabPage(
          QStringLiteral("VymazaniFaktur"), QStringLiteral("Vymazání v.faktur"),
          QStringLiteral("Vymazání vydaných faktur a jejich zaúčtování (pouze v rámci zvoleného "
                         "roku).\nZáznamy jsou pouze označeny příznakem a zústávají v databázi."),
          {.FilterName = QStringLiteral("VymazaniFakturFilter")}, parent) {
    Body()->addStretch(1);
    SetHandler([this] {
        // A real deletion needs the word typed exactly; anything else, cancel included, ends
        // the command without a message or a log line.
        if (!Agenda().FTest) {
            bool confirmed = false;
            // The handler runs on the run's worker; the question belongs to the window.
            RunOnWindowThread([this, &confirmed] {
                const QString expected = QString::fromUtf8(kVymazaniConfirmWord);
                bool ok = false;
                const TNormalCursor asking;  // the window waits on the user here, not on the data
                const QString word =
                    QInputDialog::getText(this, QStringLiteral("Potvrzení"),
                                          QStringLiteral("Napište \"%1\"").arg(expected),
                                          QLineEdit::Normal, QString(), &ok);
                confirmed = ok && word == expected;
            });
            if (!confirmed) return;
        }
        TVymazaniFakturData params;
        FilterFrame()->ReadFilter(params.Filter);
        CheckVymazaniFaktur(params);
        Agenda().VymazaniFaktur(params.Filter);
    });
}
