#pragma once
// The window's link to its log pane `Terminal1` and to the log component that writes into it.
// User-interface thread only.

class QPlainTextEdit;
class QWidget;
class TMoneyS3DM;

inline constexpr int kLogPaneMaxLines = 999999;

// A new log pane named "Terminal1", keeping at most kLogPaneMaxLines lines.
QPlainTextEdit* CreateLogPane(QWidget* parent);
// The data module's log component writes into the pane from now on.
void AttachLogPane(TMoneyS3DM& dm, QPlainTextEdit& pane);
