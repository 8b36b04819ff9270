#pragma once
// TLineStore: many lines of text kept compactly, as UTF-8 bytes in chunks of about a mebibyte
// with the end of each line, so that a million log lines take little more than their bytes.
// Lines are appended at the end and dropped from the top (or the last one from the end); a
// line is found by its index in logarithmic time. Every line also has an absolute number that
// stays the same while lines above it are dropped, so that a view can tell which lines it
// already shows.
//
// Thread contract: none; the owner guards it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

class TLineStore {
public:
    std::size_t Count() const { return FCount; }
    bool IsEmpty() const { return FCount == 0; }
    // Absolute number of line 0 (of the next line appended when empty).
    std::size_t Base() const { return FBase; }
    // Absolute number one past the last line.
    std::size_t End() const { return FBase + FCount; }

    void Append(std::string_view line);
    // Appends a line written in place: `write` gets room for `maxBytes` bytes and returns the
    // end of what it wrote.
    template <class TWrite>
    void AppendWritten(std::size_t maxBytes, TWrite&& write) {
        char* start = Reserve(maxBytes);
        Commit(static_cast<std::size_t>(write(start) - start));
    }
    // Moves every line of `other` to the end; its chunks are taken over, not copied.
    void AppendStore(TLineStore&& other);
    // REQUIRES: index < Count(). Valid until the store next changes.
    std::string_view At(std::size_t index) const;
    // REQUIRES: !IsEmpty().
    std::string_view Last() const { return At(FCount - 1); }
    // Drops up to `count` lines from the top.
    void DropFront(std::size_t count);
    // REQUIRES: !IsEmpty().
    void DropBack();
    // Drops every line; absolute numbers go on from where they were.
    void Clear();
    // The longest line in bytes since the store was last empty (lines dropped since included).
    std::size_t MaxLength() const { return FMaxLength; }

private:
    // Room for a line of up to `bytes` bytes at the end of the last chunk; Commit ends it.
    char* Reserve(std::size_t bytes);
    void Commit(std::size_t bytes);

    struct TChunk {
        std::string Text;
        std::vector<std::uint32_t> Ends;  // end of each line in Text
        std::size_t First = 0;            // absolute number of the chunk's first line
    };
    static constexpr std::size_t kChunkBytes = 1 << 20;

    std::deque<TChunk> FChunks;
    std::size_t FBase = 0;
    std::size_t FCount = 0;
    std::size_t FMaxLength = 0;
};
