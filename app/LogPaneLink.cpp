#include "app/LogPaneLink.h"

#include <QPlainTextEdit>

// Until the log pane and the terminal logger exist, a read-only text pane stands in.

QPlainTextEdit* CreateLogPane(QWidget* parent) {
    auto* pane = new QPlainTextEdit(parent);
    pane->setObjectName(QStringLiteral("Terminal1"));
    pane->setReadOnly(true);
    pane->setLineWrapMode(QPlainTextEdit::NoWrap);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pane->setMaximumBlockCount(kLogPaneMaxLines);
    return pane;
}

void AttachLogPane(TMoneyS3DM&, QPlainTextEdit&) {}
