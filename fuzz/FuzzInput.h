#pragma once
// The fuzzers' shared pieces: a reader that takes the values a target needs from the front of
// the fuzzed bytes, and a check that stops the run (a crash libFuzzer records) when a property
// the code promises does not hold.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

class TFuzzInput {
public:
    TFuzzInput(const std::uint8_t* data, size_t size)
        : FRest(reinterpret_cast<const char*>(data), size) {}

    // One byte (0 when the input is used up).
    std::uint8_t Byte() {
        if (FRest.empty()) return 0;
        const auto b = static_cast<std::uint8_t>(FRest.front());
        FRest.remove_prefix(1);
        return b;
    }
    // Eight bytes, little end first (missing ones read as 0).
    std::int64_t Int64() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(Byte()) << (8 * i);
        return static_cast<std::int64_t>(v);
    }
    // The text up to the next NUL byte (or the end); the NUL is consumed.
    std::string Text() {
        const size_t end = FRest.find('\0');
        std::string text(FRest.substr(0, end));
        FRest.remove_prefix(end == std::string_view::npos ? FRest.size() : end + 1);
        return text;
    }
    // Everything not taken yet.
    std::string_view Rest() {
        std::string_view rest = FRest;
        FRest = {};
        return rest;
    }
    bool Empty() const { return FRest.empty(); }

private:
    std::string_view FRest;
};

// A broken promise: reported and turned into a crash, so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                     \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)
