#include "app/widgets/BrowseEdit.h"

#include <QAction>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStyle>

namespace {

// The type column of the dialog's list in Czech: Qt's own provider names the types in English
// ("Folder", "txt File") whatever the language of the translations.
class TCzechIconProvider : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override {
        if (info.isRoot()) return QStringLiteral("Jednotka");
        if (info.isDir()) return QStringLiteral("Adresář");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("Soubor")
                                : QStringLiteral("Soubor %1").arg(suffix);
    }
};

}  // namespace

TBrowseEdit::TBrowseEdit(TBrowseKind kind, QString filter, QWidget* parent)
    : QLineEdit(parent), FKind(kind), FFilter(std::move(filter)) {
    const QStyle::StandardPixmap icon =
        kind == bkFolder ? QStyle::SP_DirOpenIcon : QStyle::SP_FileDialogStart;
    FButton = addAction(style()->standardIcon(icon), QLineEdit::TrailingPosition);
    FButton->setToolTip(kind == bkFolder ? QStringLiteral("Vybrat adresář")
                                         : QStringLiteral("Vybrat soubor"));
    connect(FButton, &QAction::triggered, this, &TBrowseEdit::Browse);
}

void TBrowseEdit::Browse() {
    // An instance rather than the static helpers: it starts in the edit's folder and stays an
    // ordinary modal dialog of this window.
    // Qt's own dialog rather than the desktop's, with every text it shows in Czech.
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    TCzechIconProvider icons;
    dialog.setIconProvider(&icons);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Hledat v:"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Zrušit"));
    if (FKind == bkFolder) {
        dialog.setWindowTitle(QStringLiteral("Vyberte adresář"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Adresář:"));
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Vybrat"));
        if (!text().isEmpty()) dialog.setDirectory(text());
    } else {
        dialog.setWindowTitle(QStringLiteral("Vyberte soubor"));
        dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Název souboru:"));
        dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Typ souborů:"));
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Vybrat"));
        // The file need not exist yet: the name says where the data go.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(FFilter);
        if (!text().isEmpty()) {
            const QFileInfo current(text());
            dialog.setDirectory(current.absolutePath());
            dialog.selectFile(current.fileName());
        }
    }
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList chosen = dialog.selectedFiles();
    if (!chosen.isEmpty()) setText(chosen.front());
}

void TBrowseEdit::keyPressEvent(QKeyEvent* event) {
    const bool altDown = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
    if (event->key() == Qt::Key_F4 || altDown) {
        Browse();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
