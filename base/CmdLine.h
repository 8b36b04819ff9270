#pragma once
// Search of the command line for switches such as /I:file or -I:file.
//
// The parameter list is set once by the main routine from argc/argv (tests set it
// explicitly); parameter 0 is the program's own path and is never searched. A switch is a
// parameter that begins with '/' or '-'; a switch name matches the beginning of the text after
// that character, so the name "I:" matches /I:my.ini and a name "I" would match /Info too.
// `CmdLineIndex` keeps where the last search stopped, so that `soContinue` can go on from there.
//
// Thread contract: process-wide state without a lock; the main thread only.

#include <cstdint>
#include <string>
#include <vector>

using TSearchOptions = std::uint16_t;

// Compare the switch name exactly; without it the name and the parameter are compared in
// upper case (ASCII letters only).
constexpr TSearchOptions soCaseSensitive = 1;
// Return the switch value in upper case.
constexpr TSearchOptions soUpperValue = 2;
// Return the switch value in lower case; ignored together with soUpperValue.
constexpr TSearchOptions soLowerValue = 4;
// Start after the parameter at which the previous search stopped instead of at parameter 1.
constexpr TSearchOptions soContinue = 8;
// Return the switch value unchanged; overrides soUpperValue and soLowerValue.
constexpr TSearchOptions soValueAsIs = 16;

// Index of the parameter at which the last search stopped; after a search that found nothing,
// one past the last parameter. Starts at 0 and changes only through SearchCmdSwitch.
extern int CmdLineIndex;

// Replaces the parameter list (element 0 = program path) and resets CmdLineIndex to 0.
void SetCmdLineParams(std::vector<std::string> params);
void SetCmdLineParams(int argc, const char* const* argv);
const std::vector<std::string>& CmdLineParams();

// Searches for the switch `name` (an empty name finds the next parameter that is no switch).
// Returns whether it was found; CmdLineIndex is left on the parameter found.
bool SearchCmdSwitch(const std::string& name, TSearchOptions options);

// Like SearchCmdSwitch; when found, `value` becomes the text after the switch character and
// the name (the whole parameter for an empty name), cased as the options say. When not found,
// `value` is left as passed.
bool CmdSwitchValue(const std::string& name, TSearchOptions options, std::string& value);
