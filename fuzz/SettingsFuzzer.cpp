// The settings-file parser: any bytes as a settings file, read through the settings object's
// interface, then written to and read back. The file is the user's, so nothing in it may crash
// the program, and a setting once written must read back as written, also after the text is
// parsed again.

#include <cstdint>
#include <memory>
#include <string>

#include "base/AuxProj.h"
#include "base/IniDocument.h"
#include "base/Text.h"
#include "fuzz/FuzzInput.h"

namespace {

// A settings object over a document in memory: the interface's own code, without a file.
class TFuzzIniFile : public TCustomIniFile {
public:
    explicit TFuzzIniFile(std::string_view text)
        : TCustomIniFile("fuzz.ini"), FDoc(TIniDocument::Parse(text)) {}
    bool IsDirect() const override { return false; }
    void UpdateFile() override {}
    std::string Text() const { return FDoc.Text(); }

protected:
    const TIniDocument& Current() const override { return FDoc; }
    TIniDocument& BeginChange() override { return FDoc; }
    void EndChange() override {}

private:
    TIniDocument FDoc;
};

// Every section and key listed can be read, except a name that is not UTF-8: it is listed with
// U+FFFD in place of the bad bytes, which no longer names it.
void ReadEverything(const TCustomIniFile& ini) {
    for (const std::string& section : ini.ReadSections()) {
        FUZZ_CHECK(IsValidUtf8(section));
        const bool sectionReadable = ini.SectionExists(section);
        for (const std::string& key : ini.ReadSection(section)) {
            FUZZ_CHECK(IsValidUtf8(key));
            FUZZ_CHECK(!sectionReadable || ini.ValueExists(section, key) ||
                       key.find("\xEF\xBF\xBD") != std::string::npos);
            FUZZ_CHECK(IsValidUtf8(ini.ReadString(section, key, "")));
            ini.ReadInteger(section, key, 0);
            ini.ReadBool(section, key, false);
        }
        ini.ReadSectionValues(section);
    }
}

// What a written value reads back as: one line, without the blanks around it, valid UTF-8.
std::string AsRead(std::string value) {
    for (char& c : value)
        if (c == '\r' || c == '\n') c = ' ';
    return SanitizeUtf8(TrimControls(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    TFuzzInput input(data, size);
    const std::string section = input.Text();
    const std::string key = input.Text();
    const std::string value = input.Text();
    const std::string_view text = input.Rest();

    TFuzzIniFile ini(text);
    ReadEverything(ini);
    // Parsing what would be written gives the same text again.
    const std::string written = ini.Text();
    FUZZ_CHECK(TIniDocument::Parse(written).Text() == written);
    if (!text.empty() && text.back() == '\n') FUZZ_CHECK(written == text);

    try {
        ini.WriteString(section, key, value);
    } catch (const EIniFileError&) {
        return 0;  // a name the file cannot hold is refused
    }
    FUZZ_CHECK(ini.ReadString(section, key, "\x01") == AsRead(value));
    TFuzzIniFile again(ini.Text());
    FUZZ_CHECK(again.ReadString(section, key, "\x01") == AsRead(value));
    ReadEverything(again);
    again.DeleteKey(section, key);
    FUZZ_CHECK(!again.ValueExists(section, key));
    again.EraseSection(section);
    FUZZ_CHECK(!again.SectionExists(section));
    return 0;
}
