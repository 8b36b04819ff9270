// davkovna-cli: the command-line front end (see cli/Cli.h).

#include <iostream>

#include "base/Regional.h"
#include "cli/Cli.h"

int main(int argc, char** argv) {
    SetRegional(RegionalFromEnvironment());
    return RunCli(argc, argv, std::cout, std::cerr);
}
