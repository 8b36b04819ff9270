// The document list: any bytes as a list file (the command line's --list), read into a filter
// and normalised as every operation's check does. The filter then walks the listed numbers one
// by one, so each entry must be a number it can look up: not blank, without surrounding blanks
// or line breaks, valid UTF-8.

#include <cstdint>
#include <sstream>
#include <string>

#include "base/AuxProj.h"
#include "base/Text.h"
#include "cli/InvoiceOptions.h"
#include "fuzz/FuzzInput.h"
#include "ops/FakturyFilter.h"

namespace {

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

void CheckEntry(const std::string& entry) {
    FUZZ_CHECK(!entry.empty());
    FUZZ_CHECK(!IsBlank(entry.front()) && !IsBlank(entry.back()));
    FUZZ_CHECK(entry.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(IsValidUtf8(entry));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    TFuzzInput input(data, size);
    TFakturyFilter filter;
    filter.FPrefixAllow = input.Text();
    filter.FPrefixDeny = input.Text();
    filter.FPredkontace = input.Text();
    std::istringstream list{std::string(input.Rest())};
    try {
        filter.FSeznam = ReadDocumentList(list, "fuzz");
    } catch (const EProjError&) {
        filter.FSeznam.clear();
    }
    for (const std::string& entry : filter.FSeznam) CheckEntry(entry);

    NormaliseFakturyFilter(filter);
    for (const std::string& entry : filter.FSeznam) CheckEntry(entry);
    for (const std::string* text :
         {&filter.FPrefixAllow, &filter.FPrefixDeny, &filter.FPredkontace})
        FUZZ_CHECK(text->empty() || (!IsBlank(text->front()) && !IsBlank(text->back())));
    return 0;
}
