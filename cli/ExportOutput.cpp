/*
 * Sends the exported rows to a CSV file or standard output, or leaves the report alone there. The
 * constructor picks the target; FData and FWriter stay null without --output, which Rows, Report
 * and Finish test.
 */
#include "cli/ExportOutput.h"

#include <cerrno>

#include "base/AuxProj.h"
#include "base/FailureText.h"

TExportOutput::TExportOutput(std::ostream& out, std::ostream& err,
                             const std::optional<std::string>& file,
                             const TCsvWriteOptions& options)
    : FOut(out), FErr(err) {
    if (!file) {
        // The report itself is what a spreadsheet gets from standard output.
        if (options.Bom) {
            const TCsvWriter markOnly(FOut, options);  // writes the mark, nothing else
        }
        return;
    }
    FData = &FOut;
    if (*file != kExportToStdout) {
        FFileName = *file;
        FFile = std::make_unique<std::ofstream>(*file, std::ios::binary | std::ios::trunc);
        if (!*FFile)
            ProjError(PathFailureMessage("Soubor \"" + *file + "\" nelze vytvořit", *file, errno));
        FData = FFile.get();
    }
    FWriter = std::make_unique<TCsvWriter>(*FData, options);
}

// The function returned holds `this`, so the object must outlive it.
TExportRows TExportOutput::Rows() {
    if (!FWriter) return {};
    return [this](const std::vector<std::string>& cells) {
        FWriter->WriteRow(cells);
        if (!FWriter->Good()) WriteFailed();
    };
}

// The state is tested after closing, because buffered data may fail to reach the disk only then.
void TExportOutput::Finish() {
    if (!FData) return;
    FData->flush();
    if (FFile) FFile->close();
    if (!*FData) WriteFailed();
}

void TExportOutput::WriteFailed() const {
    if (FFileName) ProjError("Soubor \"" + *FFileName + "\" nelze celý zapsat");
    ProjError("Zápis výstupu selhal");
}
