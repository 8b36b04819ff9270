// The checked formatter: a pattern from the fuzzed bytes with up to four values of any kind.
// Patterns come from data and settings (a number series' prefix, a log-file name), so a pattern
// may ask for anything: the formatter either formats or raises EFormatError, and never reads a
// value it was not given.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "base/Format.h"
#include "base/Regional.h"
#include "base/Text.h"
#include "fuzz/FuzzInput.h"

namespace {

FormatArg ArgOfKind(TFuzzInput& input, std::uint8_t kind) {
    switch (kind % 4) {
        case 0:
            return FormatArg(static_cast<long long>(input.Int64()));
        case 1: {
            const std::int64_t bits = input.Int64();
            double value;
            std::memcpy(&value, &bits, sizeof value);
            return FormatArg(value);
        }
        case 2:
            return FormatArg(Money::FromRaw(input.Int64()));
        default:
            return FormatArg(input.Text());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    TFuzzInput input(data, size);
    const std::uint8_t head = input.Byte();
    TRegionalSettings regional;
    regional.DecimalSeparator = (head & 0x80) ? ',' : '.';
    SetRegional(regional);
    const size_t count = head % 5;
    std::vector<FormatArg> args;
    for (size_t i = 0; i < count; ++i) args.push_back(ArgOfKind(input, input.Byte()));
    const std::string_view pattern = input.Rest();

    bool utf8Values = IsValidUtf8(pattern);
    for (const FormatArg& arg : args)
        if (const auto* text = std::get_if<std::string>(&arg.Get()))
            utf8Values = utf8Values && IsValidUtf8(*text);
    try {
        const std::string out = Format(pattern, args.data(), args.size());
        // Cutting a text to a precision never splits a character.
        if (utf8Values) FUZZ_CHECK(IsValidUtf8(out));
    } catch (const EFormatError& e) {
        FUZZ_CHECK(std::strlen(e.what()) > 0);
    }
    return 0;
}
