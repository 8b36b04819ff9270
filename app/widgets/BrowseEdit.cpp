#include "app/widgets/BrowseEdit.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStyle>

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
    QFileDialog dialog(this);
    if (FKind == bkFolder) {
        dialog.setWindowTitle(QStringLiteral("Vyberte adresář"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if (!text().isEmpty()) dialog.setDirectory(text());
    } else {
        dialog.setWindowTitle(QStringLiteral("Vyberte soubor"));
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
