#pragma once
// Running the command-line front end in the tests: in process through RunCli, with what it
// printed and its exit status.

#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"

struct TRun {
    int Status;
    std::string Out, Err;
};

// RunCli on `args`, as if the program lay in a folder without a settings file.
inline TRun Cli(std::vector<std::string> args) {
    args.insert(args.begin(), "/opt/nowhere/davkovna-cli");
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    std::ostringstream out, err;
    const int status = RunCli(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
