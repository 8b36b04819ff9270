#include "base/CmdLine.h"

#include <utility>

#include "base/Text.h"

int CmdLineIndex = 0;

namespace {

std::vector<std::string>& Params() {
    static std::vector<std::string> params;
    return params;
}

// Number of parameters after the program path.
int ParamCount() {
    return Params().empty() ? 0 : static_cast<int>(Params().size()) - 1;
}

bool IsSwitch(const std::string& param) {
    return !param.empty() && (param[0] == '-' || param[0] == '/');
}

// The name is compared with the characters after the switch character, as many as it has.
// Names and switches are ASCII in practice; comparing bytes keeps a UTF-8 name whole, since an
// equal byte prefix of the same length is the same characters.
bool Matches(const std::string& param, const std::string& name, bool caseSensitive) {
    if (!IsSwitch(param)) return name.empty();
    if (name.empty()) return false;
    std::string head = param.substr(1, name.size());
    return caseSensitive ? head == name : UpperAscii(head) == name;
}

}  // namespace

void SetCmdLineParams(std::vector<std::string> params) {
    Params() = std::move(params);
    CmdLineIndex = 0;
}

void SetCmdLineParams(int argc, const char* const* argv) {
    std::vector<std::string> params;
    for (int i = 0; i < argc; ++i) params.emplace_back(argv[i] ? argv[i] : "");
    SetCmdLineParams(std::move(params));
}

const std::vector<std::string>& CmdLineParams() {
    return Params();
}

bool SearchCmdSwitch(const std::string& name, TSearchOptions options) {
    if (options & soContinue)
        ++CmdLineIndex;
    else
        CmdLineIndex = 1;
    // CmdLineIndex is a plain variable that anyone may set; keep it within 1 .. one past the end.
    if (CmdLineIndex < 1) CmdLineIndex = 1;
    if (CmdLineIndex > ParamCount() + 1) CmdLineIndex = ParamCount() + 1;
    const bool caseSensitive = options & soCaseSensitive;
    const std::string wanted = caseSensitive ? name : UpperAscii(name);
    for (; CmdLineIndex <= ParamCount(); ++CmdLineIndex)
        if (Matches(Params()[CmdLineIndex], wanted, caseSensitive)) return true;
    return false;
}

bool CmdSwitchValue(const std::string& name, TSearchOptions options, std::string& value) {
    if (!SearchCmdSwitch(name, options)) return false;
    std::string found = Params()[CmdLineIndex];
    if (!name.empty()) found.erase(0, name.size() + 1);
    if (!(options & soValueAsIs)) {
        if (options & soUpperValue)
            found = UpperAscii(found);
        else if (options & soLowerValue)
            found = LowerAscii(found);
    }
    value = std::move(found);
    return true;
}
