#include "cli/Cli.h"

// Every group of subcommands; a later operation adds its group here.
void RegisterAllCommands(TCliDispatcher& dispatcher) {
    RegisterTreeCommands(dispatcher);
    RegisterTableCommands(dispatcher);
    RegisterInvoiceCommands(dispatcher);
    RegisterCorrectionCommands(dispatcher);
    RegisterRoundingCommands(dispatcher);
    RegisterSeriesCommands(dispatcher);
    RegisterRecordCommands(dispatcher);
    RegisterCreditNoteCommands(dispatcher);
    RegisterOffsetCommands(dispatcher);
    RegisterUndoCommands(dispatcher);
}
