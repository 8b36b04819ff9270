/*
 * Reads and writes UTF-8 one code point at a time; the measuring, cutting, checking, case folding
 * and conversions build on that. Decode moves the caller's position forward by at least one byte
 * even when it fails, which is what lets the loops over it end. What happens to a bad byte is each
 * caller's choice: IsValidUtf8 stops, SanitizeUtf8 and Utf8ToUtf32 put U+FFFD in its place,
 * FoldCase keeps it, and Utf8Left counts it as one character. Windows-1250 text goes through code
 * points and then the same Encode.
 */
#include "base/Text.h"

namespace {

// Decodes one code point at pos; returns false (and advances one byte) on an invalid sequence.
bool Decode(std::string_view s, size_t& pos, char32_t& cp) {
    // The caller must ensure pos < s.size(). The cast matters where char is signed: a byte from
    // 0x80 up would be negative there and pass the ASCII test.
    unsigned char c = static_cast<unsigned char>(s[pos]);
    int extra;
    if (c < 0x80) {
        cp = c;
        ++pos;
        return true;
    }
    if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F;
        extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F;
        extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
        cp = c & 0x07;
        extra = 3;
    } else {
        ++pos;
        return false;
    }
    // The last continuation byte sits at pos + extra, so a sequence cut off by the end of the text
    // fails before anything is read past it.
    if (pos + extra >= s.size()) {
        ++pos;
        return false;
    }
    for (int i = 1; i <= extra; ++i) {
        unsigned char k = static_cast<unsigned char>(s[pos + i]);
        if ((k & 0xC0) != 0x80) {
            ++pos;
            return false;
        }
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC. On a
        // failure cp may hold a partial value, so callers must not use it.
        cp = (cp << 6) | (k & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms (C0 80 would decode to 0, below the two-byte minimum 0x80),
    // surrogates and values past the Unicode range. kMin is indexed by the number of continuation
    // bytes.
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return false;
    }
    pos += extra + 1;
    return true;
}

// Picks the shortest form: U+010D becomes C4 8D. Values above 0x10FFFF must be replaced before the
// call, since the last branch doesn't check.
void Encode(char32_t cp, std::string& out) {
    if (cp < 0x80)
        out += static_cast<char>(cp);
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
    // 0xD7 is the multiplication sign, which lies among the capitals but has no lower case.
    if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)) return cp + 32;
    if (cp >= 0x100 && cp <= 0x137 && cp % 2 == 0) return cp + 1;
    // Capitals are odd from here to 0x148 and even again from 0x14A, because 0x138 and 0x149 are
    // outside the pairs.
    if (cp >= 0x139 && cp <= 0x148 && cp % 2 == 1) return cp + 1;
    if (cp >= 0x14A && cp <= 0x177 && cp % 2 == 0) return cp + 1;
    if (cp == 0x178) return 0xFF;
    if (cp >= 0x179 && cp <= 0x17E && cp % 2 == 1) return cp + 1;
    return cp;
}

}  // namespace

size_t Utf8Length(std::string_view text) {
    size_t n = 0;
    // Counts the bytes that aren't continuation bytes, without decoding; for valid text that is
    // the number of characters.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string Utf8Left(std::string_view text, size_t count) {
    size_t pos = 0;
    while (pos < text.size() && count > 0) {
        char32_t cp;
        // The result is ignored on purpose: only the new position matters, and a bad byte uses up
        // one of count.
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
        if (Decode(text, pos, cp))
            Encode(cp, out);
        else
            Encode(0xFFFD, out);
    }
    return out;
}

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    // Bytes of multi-byte characters lie outside a to z, so they pass unchanged and the UTF-8
    // stays intact.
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
    // Every folded letter takes as many bytes as its capital, so this size is enough.
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = pos;
        char32_t cp;
        if (Decode(text, pos, cp))
            Encode(FoldCodePoint(cp), out);
        else
            out.append(text.substr(start, pos - start));
    }
    return out;
}

bool SameText(std::string_view a, std::string_view b) {
    // Equal bytes need no folding, which spares both allocations.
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

std::string Windows1250ToUtf8(std::string_view text) {
    // Code points of the bytes 0x80..0xFF; below 0x80 the code page is ASCII.
    static constexpr char32_t kUpper[128] = {
        0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021, 0xFFFD, 0x2030, 0x0160,
        0x2039, 0x015A, 0x0164, 0x017D, 0x0179, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0,
        0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB,
        0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6,
        0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1,
        0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A,
        0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
        0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2,
        0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED,
        0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159,
        0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};
    std::u32string points;
    points.reserve(text.size());
    // Byte 0xC8 takes entry 72, 0x010C, which is then written as C4 8C.
    for (unsigned char byte : text) points.push_back(byte < 0x80 ? byte : kUpper[byte - 0x80]);
    return Utf32ToUtf8(points);
}
