/*
 * Shows a run's counters and passes on the user's wish to stop it. The constructor builds the rows
 * and fills them once; after that the figures change only when Refresh is called, as there is no
 * timer here. The button, Esc and the window's close button all lead to RequestCancel, which
 * signals the channel and leaves the dialog open.
 */
#include "app/RunDialog.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <chrono>

#include "ops/RunProgress.h"

// The channel is kept by reference, so it must outlive the dialog.
TRunDialog::TRunDialog(TRunProgress& progress, QWidget* parent)
    : QDialog(parent), FProgress(progress) {
    setObjectName(QStringLiteral("RunDialog"));
    setWindowTitle(QStringLiteral("Probíhá operace"));
    setWindowModality(Qt::ApplicationModal);
    // The window behind keeps the wait cursor; the dialog's button is plainly usable.
    setCursor(Qt::ArrowCursor);
    auto* form = new QFormLayout;
    FDone = new QLabel;
    FDone->setObjectName(QStringLiteral("Hotovo"));
    FSeen = new QLabel;
    FRate = new QLabel;
    FElapsed = new QLabel;
    FDoneCaption = new QLabel;
    FSeenCaption = new QLabel(QStringLiteral("Prohlédnuto záznamů:"));
    FRateCaption = new QLabel;
    form->addRow(FDoneCaption, FDone);
    form->addRow(FSeenCaption, FSeen);
    form->addRow(FRateCaption, FRate);
    form->addRow(QStringLiteral("Uplynulo:"), FElapsed);
    FCancel = new QPushButton(QStringLiteral("Přerušit"));
    FCancel->setObjectName(QStringLiteral("Prerusit"));
    connect(FCancel, &QPushButton::clicked, this, &TRunDialog::RequestCancel);
    auto* layout = new QVBoxLayout(this);
    // The labels were created without a parent; joining the dialog's layout makes the dialog their
    // owner.
    layout->addLayout(form);
    layout->addWidget(FCancel, 0, Qt::AlignRight);
    Refresh();
}

void TRunDialog::Refresh() {
    using namespace std::chrono;
    const double seconds = duration<double>(FProgress.Elapsed()).count();
    const qint64 done = FProgress.Selected();
    // A run that knows its total (the undo) counts rows of that total and looks at no others.
    const qint64 total = FProgress.Total();
    // The mode is chosen anew at each refresh, so a total that becomes known later still switches
    // the captions.
    FDoneCaption->setText(total > 0 ? QStringLiteral("Hotovo řádků:")
                                    : QStringLiteral("Hotovo dokladů:"));
    FRateCaption->setText(total > 0 ? QStringLiteral("Řádků za sekundu:")
                                    : QStringLiteral("Dokladů za sekundu:"));
    FDone->setText(total > 0 ? QStringLiteral("%1 z %2").arg(done).arg(total)
                             : QString::number(done));
    FSeenCaption->setVisible(total <= 0);
    FSeen->setVisible(total <= 0);
    FSeen->setText(QString::number(FProgress.Seen()));
    // An average over the whole run: 50 done in 4 s is 12.5, shown as 13. At zero elapsed time it
    // stays blank instead of dividing by zero.
    FRate->setText(seconds > 0 ? QString::number(qRound64(done / seconds)) : QString());
    // Fractions are cut off and minutes do not roll into hours: 125.9 s shows 2:05, 3725 s shows
    // 62:05.
    const qint64 whole = static_cast<qint64>(seconds);
    FElapsed->setText(QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QChar('0')));
}

void TRunDialog::reject() {
    // The run decides when it ends: the dialog stays until the operation has stopped.
    RequestCancel();
}

void TRunDialog::RequestCancel() {
    // Esc still leads here once the button is disabled, so the channel can be asked more than
    // once.
    FProgress.RequestCancel();
    FCancel->setEnabled(false);
    FCancel->setText(QStringLiteral("Přerušuji…"));
}
