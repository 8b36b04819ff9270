/*
 * Reads the agenda's waiting units from the run journal, lists them in one Yes/No box and, on Yes,
 * has the agenda recover. The list serves only the question's text: recovery is asked of the whole
 * agenda, not of the units named.
 */
#include "app/RecoveryQuestion.h"

#include <QMessageBox>
#include <QPushButton>
#include <string>
#include <vector>

#include "app/Busy.h"
#include "base/Format.h"
#include "journal/RunJournal.h"
#include "ops/MoneyS3Agenda.h"

namespace {
// A longer list would not fit the box; the rest is counted.
constexpr size_t kNamed = 10;
}  // namespace

void OfferRecovery(QWidget* parent, const TMoneyS3Agenda& agenda) {
    if (agenda.FRootDirectory.empty()) return;
    const std::vector<TJournalUnit> units = TRunJournal::WaitingUnits(agenda.AgendaFolder());
    if (units.empty()) return;
    std::string names;
    for (size_t i = 0; i < units.size() && i < kNamed; ++i)
        names +=
            Format("\n%s (běh %d: %s)",
                   {units[i].Document, static_cast<long long>(units[i].Run), units[i].Caption});
    // With 13 units the loop names ten and this adds "a dalších 3"; with exactly ten it adds
    // nothing.
    if (units.size() > kNamed)
        names += Format("\na dalších %d", {static_cast<long long>(units.size() - kNamed)});
    QMessageBox box(QMessageBox::Question, QStringLiteral("Nedokončené doklady"),
                    QString::fromStdString(Format(
                        "Přerušené běhy zanechaly v agendě %s nedokončené doklady:%s\n\n"
                        "Dokončit je nyní? Doklad zapsaný celý zůstane a vypíše se, ostatní se "
                        "vrátí celé. Jinak je dokončí příští ostrý běh.",
                        {agenda.FAgenda, names})),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Dokončit nyní"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&Ponechat"));
    box.setDefaultButton(QMessageBox::Yes);
    // Esc or closing the box comes back as No, since that is the box's only button with a refusing
    // role.
    if (box.exec() != QMessageBox::Yes) {
        agenda.LogLine(1, "Nedokončené doklady ponechány; dokončí je příští ostrý běh");
        return;
    }
    // Set only after the box has closed, and held until Recover returns or throws.
    const TWaitCursor busy;
    agenda.Recover();
}
