/*
 * Parses INI text into sections of lines and keeps each line's raw text beside its parsed key and
 * value, so lookups compare folded names while writing emits the raw text. Parse builds the
 * sections, edits change their lines in place, and Text joins them again. Sections with the same
 * folded name act as one, and the first matching entry supplies the value. Line ends are kept per
 * line; added lines take the style of the first line parsed.
 */
#include "base/IniDocument.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "base/AuxProj.h"
#include "base/Text.h"

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    // Without the cast, UTF-8 bytes above 127 would be negative where char is signed and would
    // count as blanks.
    return static_cast<unsigned char>(c) <= 32;
}

std::string Trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string Fold(std::string_view name) {
    return FoldCase(Trim(name));
}

}  // namespace

TIniDocument::Line TIniDocument::ParseLine(std::string raw, bool crlf) {
    Line line;
    line.raw = std::move(raw);
    line.crlf = crlf;
    size_t eq = line.raw.find('=');
    if (eq == std::string::npos) return line;
    std::string key = KeyOfLine(line.raw);
    // A comment, a section header or a line without a key is kept as it stands.
    if (key.empty() || key[0] == ';' || key[0] == '[') return line;
    line.entry = true;
    line.key = std::move(key);
    line.folded = FoldCase(line.key);
    line.value = ValueOfLine(line.raw);
    return line;
}

TIniDocument TIniDocument::Parse(std::string_view text) {
    TIniDocument doc;
    // The mark is taken off before the lines are split, or a header on the first line would not
    // begin with '['. Text puts it back from the flag.
    if (text.substr(0, kBom.size()) == kBom) {
        doc.FBom = true;
        text.remove_prefix(kBom.size());
    }
    bool first = true;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view piece = text.substr(0, end);
        // Without a further LF the piece is the whole rest, so all of it is consumed and the loop
        // ends. Text ending in LF yields no extra empty line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const bool crlf = !piece.empty() && piece.back() == '\r';
        if (crlf) piece.remove_suffix(1);
        if (first) doc.FCrLf = crlf;  // new lines follow the first line's style
        first = false;

        std::string trimmed = Trim(piece);
        if (!trimmed.empty() && trimmed[0] == '[') {
            // A header without ']' still names its section: the rest of the line.
            size_t close = trimmed.find(']');
            // For "[Print] x" close is 6, so the 5 characters after the bracket give "Print".
            std::string_view name = std::string_view(trimmed).substr(
                1, close == std::string::npos ? std::string::npos : close - 1);
            Section section;
            section.name = Trim(name);
            section.folded = FoldCase(section.name);
            section.lines.push_back(Line{std::string(piece), crlf, false, {}, {}, {}});
            doc.FSections.push_back(std::move(section));
            continue;
        }
        // Only lines ahead of the first header get here with no section, so a preamble can only be
        // the first element.
        if (doc.FSections.empty()) {
            doc.FSections.emplace_back();
            doc.FSections.back().preamble = true;
        }
        doc.FSections.back().lines.push_back(ParseLine(std::string(piece), crlf));
    }
    return doc;
}

std::string TIniDocument::Text() const {
    // Two bytes per line end is an upper bound, so the appends below need no reallocation.
    size_t size = FBom ? kBom.size() : 0;
    for (const Section& section : FSections)
        for (const Line& line : section.lines) size += line.raw.size() + 2;
    std::string out;
    out.reserve(size);
    if (FBom) out += kBom;
    for (const Section& section : FSections)
        for (const Line& line : section.lines) {
            out += line.raw;
            out += line.crlf ? "\r\n" : "\n";
        }
    return out;
}

// Both arguments must already be folded. The pointer leads into the section's vector and is good
// only until lines or sections are added or erased.
TIniDocument::Line* TIniDocument::FindLine(const std::string& folded, const std::string& key) {
    for (Section& section : FSections) {
        if (section.preamble || section.folded != folded) continue;
        for (Line& line : section.lines)
            if (line.entry && line.folded == key) return &line;
    }
    return nullptr;
}

const std::string* TIniDocument::Find(std::string_view section, std::string_view key) const {
    // The cast lets reading and Set share one lookup; FindLine itself changes nothing.
    const Line* line = const_cast<TIniDocument*>(this)->FindLine(Fold(section), Fold(key));
    return line ? &line->value : nullptr;
}

bool TIniDocument::HasSection(std::string_view section) const {
    const std::string folded = Fold(section);
    return std::any_of(FSections.begin(), FSections.end(),
                       [&](const Section& s) { return !s.preamble && s.folded == folded; });
}

std::vector<std::string> TIniDocument::SectionNames() const {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    // A repeated section is listed once, with the spelling of its first header.
    for (const Section& section : FSections)
        if (!section.preamble && seen.insert(section.folded).second) names.push_back(section.name);
    return names;
}

std::vector<std::pair<std::string, std::string>> TIniDocument::SectionEntries(
    std::string_view section) const {
    const std::string folded = Fold(section);
    std::vector<std::pair<std::string, std::string>> entries;
    std::unordered_set<std::string> seen;
    // Takes the first line for each folded key across repeated sections, the same choice FindLine
    // makes, so both report the same value.
    for (const Section& s : FSections) {
        if (s.preamble || s.folded != folded) continue;
        for (const Line& line : s.lines)
            if (line.entry && seen.insert(line.folded).second)
                entries.emplace_back(line.key, line.value);
    }
    return entries;
}

TIniDocument::Section& TIniDocument::AddSection(std::string_view name) {
    // Keep sections apart by a blank line, as the file would be written by hand.
    if (!FSections.empty()) {
        std::vector<Line>& last = FSections.back().lines;
        if (!last.empty() && !Trim(last.back().raw).empty()) last.push_back(ParseLine({}, FCrLf));
    }
    Section section;
    section.name = Trim(name);
    section.folded = FoldCase(section.name);
    section.lines.push_back(ParseLine("[" + section.name + "]", FCrLf));
    FSections.push_back(std::move(section));
    return FSections.back();
}

void TIniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    std::string text(value);
    // A line break inside the value would split the entry when the text is parsed again. Each CR
    // and LF becomes a blank of its own, so CR LF leaves two.
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    const std::string foldedSection = Fold(section);
    if (Line* line = FindLine(foldedSection, Fold(key))) {
        // The key keeps the spelling it has in the file and the line keeps its own line end;
        // blanks around the old '=' are dropped.
        line->raw = line->key + "=" + text;
        line->value = Trim(text);
        return;
    }
    Section* target = nullptr;
    for (Section& s : FSections)
        if (!s.preamble && s.folded == foldedSection) {
            target = &s;
            break;
        }
    if (!target) target = &AddSection(section);
    // After the last setting of the section, so that trailing comments and blanks stay below.
    size_t at = 1;
    // The search starts after the header at index 0. With header, a=1, a comment, b=2 and a blank
    // line, the last entry is at 3, so the new line goes in at 4, above the blank. A section
    // without entries gets it right below the header.
    for (size_t i = 1; i < target->lines.size(); ++i)
        if (target->lines[i].entry) at = i + 1;
    Line line = ParseLine(Trim(key) + "=" + text, FCrLf);
    target->lines.insert(target->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void TIniDocument::EraseSection(std::string_view section) {
    const std::string folded = Fold(section);
    // Removes every occurrence of the section along with its comments. The flag, not the name,
    // protects the preamble, which has no name and would otherwise match an empty one.
    std::erase_if(FSections, [&](const Section& s) { return !s.preamble && s.folded == folded; });
}

void TIniDocument::DeleteKey(std::string_view section, std::string_view key) {
    const std::string foldedSection = Fold(section), foldedKey = Fold(key);
    // Every duplicate has to go, in repeated sections too, or Find would start returning a later
    // one.
    for (Section& s : FSections)
        if (!s.preamble && s.folded == foldedSection)
            std::erase_if(s.lines, [&](const Line& l) { return l.entry && l.folded == foldedKey; });
}
