#pragma once
// TRunDialog: the modal dialog that a long run of a start command shows while the operation
// works on its worker thread: documents done (or rows done of the rows to do, for a run that
// knows its total, as the undo does), per second, time elapsed and the button "Přerušit". It keeps
// the window painted and, being application-modal, takes every other input from the user, so
// nothing else can start meanwhile.
//
// The dialog only reads the run's channel and asks it to cancel; the caller closes it (accept)
// when the run has ended. Closing it by hand (Esc, the window's close button) counts as
// "Přerušit". User-interface thread only.

#include <QDialog>

class QLabel;
class QPushButton;
class TRunProgress;

class TRunDialog : public QDialog {
    Q_OBJECT
public:
    explicit TRunDialog(TRunProgress& progress, QWidget* parent = nullptr);

    // Shows the channel's current counts.
    void Refresh();

    QLabel* DoneLabel() const { return FDone; }
    QPushButton* CancelButton() const { return FCancel; }

    void reject() override;

private:
    void RequestCancel();

    TRunProgress& FProgress;
    QLabel* FDoneCaption = nullptr;
    QLabel* FSeenCaption = nullptr;
    QLabel* FRateCaption = nullptr;
    QLabel* FDone = nullptr;
    QLabel* FSeen = nullptr;
    QLabel* FRate = nullptr;
    QLabel* FElapsed = nullptr;
    QPushButton* FCancel = nullptr;
};
