#pragma once
// UTF-8 text helpers. Text sizes and cuts count characters (code points), never bytes, and a
// cut never splits a character. Case folding covers ASCII and the Latin letters of
// Latin-1 and Latin Extended-A (Č/č, Ř/ř, Á/á, ...), which is what Czech names need.

#include <string>
#include <string_view>

size_t Utf8Length(std::string_view text);
// The first `count` characters of the text.
std::string Utf8Left(std::string_view text, size_t count);
bool IsValidUtf8(std::string_view text);
// Invalid byte sequences replaced by U+FFFD, so that the text is safe to show and store.
std::string SanitizeUtf8(std::string_view text);

std::string UpperAscii(std::string_view text);
std::string LowerAscii(std::string_view text);
// Lower case for ASCII, Latin-1 and Latin Extended-A letters; other characters unchanged.
std::string FoldCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);

// Windows-1250 text (the Central European code page of Windows, in which lists and exports
// made there arrive) as UTF-8; the five bytes the code page leaves undefined become U+FFFD.
std::string Windows1250ToUtf8(std::string_view text);

// Code points <-> UTF-8.
std::u32string Utf8ToUtf32(std::string_view text);
std::string Utf32ToUtf8(std::u32string_view text);
