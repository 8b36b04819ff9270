#include "app/RunDialog.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <chrono>

#include "ops/RunProgress.h"

TRunDialog::TRunDialog(TRunProgress& progress, QWidget* parent)
    : QDialog(parent), FProgress(progress) {
    setObjectName(QStringLiteral("RunDialog"));
    setWindowTitle(QStringLiteral("Probíhá operace"));
    setWindowModality(Qt::ApplicationModal);
    auto* form = new QFormLayout;
    FDone = new QLabel;
    FDone->setObjectName(QStringLiteral("Hotovo"));
    FSeen = new QLabel;
    FRate = new QLabel;
    FElapsed = new QLabel;
    form->addRow(QStringLiteral("Hotovo dokladů:"), FDone);
    form->addRow(QStringLiteral("Prohlédnuto záznamů:"), FSeen);
    form->addRow(QStringLiteral("Dokladů za sekundu:"), FRate);
    form->addRow(QStringLiteral("Uplynulo:"), FElapsed);
    FCancel = new QPushButton(QStringLiteral("Přerušit"));
    FCancel->setObjectName(QStringLiteral("Prerusit"));
    connect(FCancel, &QPushButton::clicked, this, &TRunDialog::RequestCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(FCancel, 0, Qt::AlignRight);
    Refresh();
}

void TRunDialog::Refresh() {
    using namespace std::chrono;
    const double seconds = duration<double>(FProgress.Elapsed()).count();
    const qint64 done = FProgress.Selected();
    FDone->setText(QString::number(done));
    FSeen->setText(QString::number(FProgress.Seen()));
    FRate->setText(seconds > 0 ? QString::number(qRound64(done / seconds)) : QString());
    const qint64 whole = static_cast<qint64>(seconds);
    FElapsed->setText(QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QChar('0')));
}

void TRunDialog::reject() {
    // The run decides when it ends: the dialog stays until the operation has stopped.
    RequestCancel();
}

void TRunDialog::RequestCancel() {
    FProgress.RequestCancel();
    FCancel->setEnabled(false);
    FCancel->setText(QStringLiteral("Přerušuji…"));
}
