#pragma once
// TMoneyBlobStream: an in-memory byte stream over one Memo field of a TMoneyTable, created by
// TMoneyTable::OpenMemoStream. A read stream starts with the memo text of the row that was
// selected when it was opened; freeing a write stream stores its whole content into that row
// (a write-only stream is first cut at its position): the field becomes null when the content
// is empty and joins the fields that Post sends.
//
// Thread contract: used by the thread of its table, and freed before the table closes (a stream
// freed after its table closed or reopened stores nothing).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "money/MoneyField.h"

class TMoneyTable;

enum TMoneyBlobStreamMode : int { msRead, msWrite, msReadWrite };
enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TMoneyBlobStream {
public:
    ~TMoneyBlobStream();
    TMoneyBlobStream(const TMoneyBlobStream&) = delete;
    TMoneyBlobStream& operator=(const TMoneyBlobStream&) = delete;

    // Up to `count` bytes from the position; returns how many were read.
    size_t Read(void* buffer, size_t count);
    // Writes at the position, growing the stream as needed; returns `count`.
    size_t Write(const void* buffer, size_t count);
    // The new position (clamped at 0).
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin);
    std::int64_t Position() const { return static_cast<std::int64_t>(FPosition); }
    std::int64_t Size() const { return static_cast<std::int64_t>(FData.size()); }
    // Cuts or extends (with zero bytes) the stream.
    void SetSize(std::int64_t size);
    // The whole content.
    const std::string& Content() const { return FData; }
    TMoneyBlobStreamMode Mode() const { return FMode; }

private:
    friend class TMoneyTable;
    TMoneyBlobStream(TMoneyTable& table, TMoneyField& field, TMoneyBlobStreamMode mode,
                     std::vector<TFieldCell>* cells);
    void Store();

    TMoneyBlobStreamMode FMode;
    TMoneyTable& FTable;
    TMoneyField& FField;
    std::vector<TFieldCell>* FCells;  // the selected buffer, or none
    std::uint64_t FGeneration;
    std::string FData;
    size_t FPosition = 0;
};
