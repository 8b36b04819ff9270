/*
 * Holds a memo's text in FData while callers read, write and seek in it, and touches the table
 * only at both ends of its life. The constructor copies the selected row's cell in, and the
 * destructor hands the content to StoreMemo. FGeneration, taken at opening, tells the destructor
 * whether the table is still in that same opening.
 */
#include "money/MoneyBlobStream.h"

#include <algorithm>
#include <cstring>

#include "base/ApplicationError.h"
#include "money/DBMoney.h"

TMoneyBlobStream::TMoneyBlobStream(TMoneyTable& table, TMoneyField& field,
                                   TMoneyBlobStreamMode mode, std::vector<TFieldCell>* cells)
    : FMode(mode), FTable(table), FField(field), FCells(cells), FGeneration(table.FOpenGeneration) {
    // A field with '[' in its name is neither loaded here nor stored on freeing.
    const bool linked = FCells && field.Name().find('[') == std::string::npos;
    if (linked && mode != msWrite && !table.IsEmpty()) {
        const TFieldCell& cell = (*FCells)[field.Definition()];
        if (cell.HasValue && !cell.Text.empty()) {
            FData = cell.Text;
            FPosition = 0;
        }
    }
}

TMoneyBlobStream::~TMoneyBlobStream() {
    if (FMode == msRead) return;
    // After ten bytes written and a seek to 4, four are stored. A position past the end adds
    // nothing.
    if (FMode == msWrite) FData.resize(std::min(FData.size(), FPosition));
    // A stream freed after its table closed has no row left to store into.
    if (!FCells || FGeneration != FTable.FOpenGeneration ||
        FField.Name().find('[') != std::string::npos)
        return;
    try {
        FTable.StoreMemo(FField, *FCells, FData);
    } catch (const std::exception& error) {
        // Freeing cannot pass an error on: the user still gets to read it.
        HandleApplicationException(error);
    }
}

size_t TMoneyBlobStream::Read(void* buffer, size_t count) {
    if (FPosition >= FData.size()) return 0;
    const size_t taken = std::min(count, FData.size() - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, taken);
    FPosition += taken;
    return taken;
}

size_t TMoneyBlobStream::Write(const void* buffer, size_t count) {
    if (count == 0) return 0;
    // Seek may leave the position past the end: with size 3 and position 5, writing two bytes
    // gives size 7, bytes 3 and 4 being zero.
    if (FData.size() < FPosition + count) FData.resize(FPosition + count);
    std::memcpy(FData.data() + FPosition, buffer, count);
    FPosition += count;
    return count;
}

std::int64_t TMoneyBlobStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = 0;
    if (origin == soCurrent) base = Position();
    if (origin == soEnd) base = Size();
    FPosition = static_cast<size_t>(std::max<std::int64_t>(0, base + offset));
    return Position();
}

void TMoneyBlobStream::SetSize(std::int64_t size) {
    FData.resize(static_cast<size_t>(std::max<std::int64_t>(0, size)));
    FPosition = std::min(FPosition, FData.size());
}
