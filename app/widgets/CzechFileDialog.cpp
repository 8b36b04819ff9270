/*
 * Dresses Qt's own widget dialog in Czech captions: the constructor sets the labels for opening,
 * and UseForSaving, called afterwards, switches the mode and replaces the accept label.
 */
#include "app/widgets/CzechFileDialog.h"

#include <QFileInfo>

QString TCzechFileDialog::TCzechIconProvider::type(const QFileInfo& info) const {
    // The root test comes first because a root is a directory too and would otherwise be named as
    // one.
    if (info.isRoot()) return QStringLiteral("Jednotka");
    if (info.isDir()) return QStringLiteral("Adresář");
    const QString suffix = info.suffix();
    // The suffix is what follows the last dot, so "data.tar.gz" is shown as "Soubor gz".
    return suffix.isEmpty() ? QStringLiteral("Soubor") : QStringLiteral("Soubor %1").arg(suffix);
}

TCzechFileDialog::TCzechFileDialog(QWidget* parent, const QString& title) : QFileDialog(parent) {
    setOption(QFileDialog::DontUseNativeDialog);
    setIconProvider(&FIcons);
    setWindowTitle(title);
    setLabelText(QFileDialog::LookIn, QStringLiteral("Hledat v:"));
    setLabelText(QFileDialog::FileName, QStringLiteral("Název souboru:"));
    setLabelText(QFileDialog::FileType, QStringLiteral("Typ souborů:"));
    setLabelText(QFileDialog::Accept, QStringLiteral("Vybrat"));
    setLabelText(QFileDialog::Reject, QStringLiteral("Zrušit"));
}

void TCzechFileDialog::UseForSaving(const QString& suffix) {
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setDefaultSuffix(suffix);
    setLabelText(QFileDialog::Accept, QStringLiteral("Uložit"));
}
