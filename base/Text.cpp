#include "base/Text.h"

namespace {

// Decodes one code point at pos; returns false (and advances one byte) on an invalid sequence.
bool Decode(std::string_view s, size_t& pos, char32_t& cp) {
    unsigned char c = static_cast<unsigned char>(s[pos]);
    int extra;
    if (c < 0x80) { cp = c; ++pos; return true; }
    if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
    else { ++pos; return false; }
    if (pos + extra >= s.size()) { ++pos; return false; }
    for (int i = 1; i <= extra; ++i) {
        unsigned char k = static_cast<unsigned char>(s[pos + i]);
        if ((k & 0xC0) != 0x80) { ++pos; return false; }
        cp = (cp << 6) | (k & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++pos; return false; }
    pos += extra + 1;
    return true;
}

void Encode(char32_t cp, std::string& out) {
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char32_t FoldCodePoint(char32_t cp) {
    if (cp >= 'A' && cp <= 'Z') return cp + 32;
    if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)) return cp + 32;
    if (cp >= 0x100 && cp <= 0x137 && cp % 2 == 0) return cp + 1;
    if (cp >= 0x139 && cp <= 0x148 && cp % 2 == 1) return cp + 1;
    if (cp >= 0x14A && cp <= 0x177 && cp % 2 == 0) return cp + 1;
    if (cp == 0x178) return 0xFF;
    if (cp >= 0x179 && cp <= 0x17E && cp % 2 == 1) return cp + 1;
    return cp;
}

}  // namespace

size_t Utf8Length(std::string_view text) {
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string Utf8Left(std::string_view text, size_t count) {
    size_t pos = 0;
    while (pos < text.size() && count > 0) {
        char32_t cp;
        Decode(text, pos, cp);
        --count;
    }
    return std::string(text.substr(0, pos));
}

bool IsValidUtf8(std::string_view text) {
    size_t pos = 0;
    char32_t cp;
    while (pos < text.size())
        if (!Decode(text, pos, cp)) return false;
    return true;
}

std::string SanitizeUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    char32_t cp;
    while (pos < text.size()) {
        if (Decode(text, pos, cp)) Encode(cp, out);
        else Encode(0xFFFD, out);
    }
    return out;
}

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::string FoldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = pos;
        char32_t cp;
        if (Decode(text, pos, cp)) Encode(FoldCodePoint(cp), out);
        else out.append(text.substr(start, pos - start));
    }
    return out;
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() == b.size() && a == b) return true;
    return FoldCase(a) == FoldCase(b);
}

std::u32string Utf8ToUtf32(std::string_view text) {
    std::u32string out;
    size_t pos = 0;
    char32_t cp;
    while (pos < text.size()) out += Decode(text, pos, cp) ? cp : U'\uFFFD';
    return out;
}

std::string Utf32ToUtf8(std::u32string_view text) {
    std::string out;
    for (char32_t cp : text) Encode(cp > 0x10FFFF ? 0xFFFD : cp, out);
    return out;
}
