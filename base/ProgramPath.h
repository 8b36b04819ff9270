#pragma once
// The program's own path as it was started (parameter 0 of the command line), which names the
// settings file beside it. The name as started, not the file a link leads to: a link
// "davkovna-test" to the program keeps settings of its own in davkovna-test.ini.
//
// Thread contract: reads the environment and the file system only; callable from any thread.

#include <filesystem>
#include <string>

// `argv0` made absolute:
//  - with a '/' in it, against the current directory, as the shell that started the program
//    resolved it;
//  - a bare name was found on the search path: the first folder of PATH (an empty entry is the
//    current directory; without PATH, the system's default path) holding an executable regular
//    file of that name, provided it is the running program (a PATH changed since, or a launcher
//    that passed another name, must not pick a stranger's file);
//  - otherwise, and for an empty `argv0`, the running executable (/proc/self/exe).
std::string ProgramPathOf(const std::string& argv0);

// The same with the current directory and the search path given; `searchPath` null stands for
// an unset PATH.
std::string ProgramPathOf(const std::string& argv0, const std::filesystem::path& currentDir,
                          const char* searchPath);
