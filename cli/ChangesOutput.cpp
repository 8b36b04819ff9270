/*
 * Writes a list of changes as CSV to a file opened at construction, to the given stream for "-",
 * or nowhere without a path.
 */
#include "cli/ChangesOutput.h"

#include <cerrno>

#include "base/AuxProj.h"
#include "base/FailureText.h"
#include "cli/Cli.h"

TChangesOutput::TChangesOutput(const std::optional<std::string>& path, std::ostream& out)
    : FPath(path), FOut(out) {
    if (!FPath || ToStdout()) return;
    if (FPath->empty()) throw ECliUsage("Volbě --changes chybí název souboru");
    errno = 0;
    // Truncates an existing file at once, even if Write is never called.
    FFile = std::make_unique<std::ofstream>(*FPath, std::ios::binary | std::ios::trunc);
    if (!*FFile)
        ProjError(PathFailureMessage("Soubor se změnami \"" + *FPath + "\" nelze vytvořit", *FPath,
                                     errno));
}

bool TChangesOutput::ToStdout() const {
    return FPath && *FPath == "-";
}

void TChangesOutput::Write() {
    if (!FPath) return;
    std::ostream& out = FFile ? *FFile : FOut;
    errno = 0;
    bool good = FList.WriteCsv(out);
    out.flush();
    // Closing can still fail on buffered data, so the state is tested afterwards; a second Write
    // would fail on the closed file.
    if (FFile) FFile->close();
    good = good && !out.fail() && (!FFile || !FFile->fail());
    if (good) return;
    if (!FFile) ProjError("Zápis seznamu změn na standardní výstup selhal");
    const std::string subject = "Soubor se změnami \"" + *FPath + "\" nelze celý zapsat";
    // Zero errno means no known system cause.
    ProjError(errno != 0 ? PathFailureMessage(subject, *FPath, errno) : subject);
}
