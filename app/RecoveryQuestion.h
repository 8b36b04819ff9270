#pragma once
// The question the window asks at start when runs killed or stopped half way left unfinished
// documents in the agenda (units of work, docs/undo-journal.md): "Yes" takes them back or
// reports them now, as `davkovna-cli recover` does, with the result in the log; "No" leaves them
// for the next real run, which does the same before it begins.
//
// Thread contract: the window thread, while no operation runs.

class QWidget;
class TMoneyS3Agenda;

// Asks when `agenda` has unfinished units (read without writing); nothing else otherwise.
void OfferRecovery(QWidget* parent, const TMoneyS3Agenda& agenda);
