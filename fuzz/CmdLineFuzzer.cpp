// The command-line switch search: parameters and a switch name from the fuzzed bytes, searched
// with every combination of options and continued until nothing more is found. The command
// line is whatever started the program; a search must stay within it and give a value that is
// the found parameter's tail.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/CmdLine.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    TFuzzInput input(data, size);
    const auto options = static_cast<TSearchOptions>(input.Byte() & 0x1F);
    const int startIndex = static_cast<int>(static_cast<std::int8_t>(input.Byte()));
    const std::string name = input.Text();
    std::vector<std::string> params;
    while (!input.Empty()) params.push_back(input.Text());
    SetCmdLineParams(params);
    CmdLineIndex = startIndex;  // a plain variable that anyone may have set

    std::string value;
    for (TSearchOptions more = options; CmdSwitchValue(name, more, value);
         more = options | soContinue) {
        FUZZ_CHECK(CmdLineIndex >= 1 && CmdLineIndex < static_cast<int>(params.size()));
        const std::string& found = params[static_cast<size_t>(CmdLineIndex)];
        FUZZ_CHECK(value.size() <= found.size());
    }
    // Not found: one past the last parameter (parameter 1 when there is none).
    const int pastEnd = std::max(static_cast<int>(params.size()), 1);
    FUZZ_CHECK(CmdLineIndex == pastEnd);
    return 0;
}
