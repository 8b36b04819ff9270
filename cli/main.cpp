// davkovna-cli: the command-line front end (see cli/Cli.h).

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "base/Regional.h"
#include "cli/Cli.h"

int main(int argc, char** argv) {
    // Into a file or a pipe the report goes in large blocks (a million-line export would
    // otherwise make a system call every few lines); on a terminal the line buffering stays.
    static char outputBuffer[1 << 16];
    if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    SetRegional(RegionalFromEnvironment());
    WatchClosedOutput();
    return RunCli(argc, argv, std::cout, std::cerr);
}
