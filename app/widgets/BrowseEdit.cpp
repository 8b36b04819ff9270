#include "app/widgets/BrowseEdit.h"

#include <QAction>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStyle>

#include "app/widgets/CzechFileDialog.h"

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
    TCzechFileDialog dialog(this, FKind == bkFolder ? QStringLiteral("Vyberte adresář")
                                                    : QStringLiteral("Vyberte soubor"));
    if (FKind == bkFolder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Adresář:"));
        if (!text().isEmpty()) dialog.setDirectory(text());
    } else {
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
