/*
 * Packs lines into a deque of text chunks and finds them again by absolute number. Appending fills
 * the last chunk or starts another, dropping from the top mostly just advances FBase, and lookup
 * adds FBase to the index and searches the chunks by First. That search relies on First ascending
 * without gaps in numbering between chunks.
 */
#include "log/LineStore.h"

#include <algorithm>
#include <iterator>

void TLineStore::Append(std::string_view line) {
    // A line longer than kChunkBytes still fits, because a chunk without lines accepts any length.
    if (FChunks.empty() ||
        (!FChunks.back().Ends.empty() && FChunks.back().Text.size() + line.size() > kChunkBytes)) {
        TChunk chunk;
        chunk.First = FBase + FCount;
        chunk.Text.reserve(std::max(kChunkBytes, line.size()));
        FChunks.push_back(std::move(chunk));
    }
    TChunk& chunk = FChunks.back();
    chunk.Text.append(line);
    chunk.Ends.push_back(static_cast<std::uint32_t>(chunk.Text.size()));
    ++FCount;
    FMaxLength = std::max(FMaxLength, line.size());
}

void TLineStore::AppendStore(TLineStore&& other) {
    for (TChunk& chunk : other.FChunks) {
        // Lines dropped from the top of the other store stay behind.
        const std::size_t skip = other.FBase > chunk.First ? other.FBase - chunk.First : 0;
        // A partly dropped chunk is copied line by line; taking it over whole would bring its
        // dropped lines back.
        if (skip > 0 || chunk.Ends.empty()) {
            for (std::size_t i = skip; i < chunk.Ends.size(); ++i) {
                const std::size_t start = i == 0 ? 0 : chunk.Ends[i - 1];
                Append(std::string_view(chunk.Text).substr(start, chunk.Ends[i] - start));
            }
            continue;
        }
        chunk.First = FBase + FCount;
        FCount += chunk.Ends.size();
        FChunks.push_back(std::move(chunk));
    }
    FMaxLength = std::max(FMaxLength, other.FMaxLength);
    other.FChunks.clear();
    other.Clear();
}

std::string_view TLineStore::At(std::size_t index) const {
    // With FBase 5, index 2 is number 7; in a chunk whose First is 4 that is entry 3, running from
    // Ends[2] to Ends[3].
    const std::size_t number = FBase + index;
    // The last chunk whose first line is not after the line.
    auto chunk = std::upper_bound(FChunks.begin(), FChunks.end(), number,
                                  [](std::size_t n, const TChunk& c) { return n < c.First; });
    --chunk;
    const std::size_t i = number - chunk->First;
    const std::size_t start = i == 0 ? 0 : chunk->Ends[i - 1];
    return std::string_view(chunk->Text).substr(start, chunk->Ends[i] - start);
}

void TLineStore::DropFront(std::size_t count) {
    count = std::min(count, FCount);
    FBase += count;
    FCount -= count;
    // A chunk is freed only once its last line is dropped: with First 0 and three lines, FBase 2
    // keeps it and FBase 3 releases it.
    while (!FChunks.empty() && FChunks.front().First + FChunks.front().Ends.size() <= FBase)
        FChunks.pop_front();
    if (FCount == 0) Clear();
}

void TLineStore::DropBack() {
    TChunk& chunk = FChunks.back();
    chunk.Ends.pop_back();
    chunk.Text.resize(chunk.Ends.empty() ? 0 : chunk.Ends.back());
    if (chunk.Ends.empty()) FChunks.pop_back();
    --FCount;
    // The chunk may still hold lines already dropped from the top, which Clear releases.
    if (FCount == 0) Clear();
}

void TLineStore::Clear() {
    FChunks.clear();
    // Advancing past the discarded lines keeps their numbers from being reused.
    FBase += FCount;
    FCount = 0;
    FMaxLength = 0;
}
