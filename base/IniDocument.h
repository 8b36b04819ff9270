#pragma once
// The lines of an INI-format settings file, parsed so that settings can be found and changed
// while every line that is not changed is written back exactly as it was read. This is the
// machinery behind the settings-file classes of base/AuxProj.h; the rules it keeps are described
// there.
//
// Thread contract: none; one owner at a time.

#include <string>
#include <string_view>
#include <vector>

class TIniDocument {
public:
    // An empty document, or the parsed text of a file (UTF-8, with or without a byte-order mark,
    // LF or CR LF line ends).
    TIniDocument() = default;
    static TIniDocument Parse(std::string_view text);
    // The text to write: unchanged lines as they were, line ends as the file had them.
    std::string Text() const;

    // Null when the key is not there (first line with the key across the section's occurrences).
    const std::string* Find(std::string_view section, std::string_view key) const;
    bool HasSection(std::string_view section) const;
    std::vector<std::string> SectionNames() const;
    // Each key once, in file order, with the value read for it.
    std::vector<std::pair<std::string, std::string>> SectionEntries(std::string_view section) const;

    void Set(std::string_view section, std::string_view key, std::string_view value);
    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);

private:
    struct Line {
        std::string raw;     // as in the file, without the line end
        bool crlf = false;   // the line ended with CR LF (mixed line ends are kept)
        bool entry = false;  // a "key=value" line
        std::string key;     // trimmed, as written
        std::string folded;  // key folded for comparison
        std::string value;   // trimmed
    };
    struct Section {
        bool preamble = false;  // the lines before the first section header
        std::string name;
        std::string folded;
        std::vector<Line> lines;  // the header line is lines[0] unless preamble
    };

    static Line ParseLine(std::string raw, bool crlf);
    Section& AddSection(std::string_view name);
    Line* FindLine(const std::string& folded, const std::string& key);

    std::vector<Section> FSections;
    bool FCrLf = false;
    bool FBom = false;
};
