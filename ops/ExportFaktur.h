#pragma once
// Export of issued invoices (TMoneyS3Agenda::ExportFaktur): a header line and one line of 19
// ';'-separated values per selected invoice, into the report; or, for a file, the same rows as
// cells to a receiver that writes them as delimited text. Reads only.

#include <functional>
#include <string>
#include <vector>

#include "ops/FakturyFilter.h"

struct TExportFakturData {
    TFakturyFilter Filter;
};

// Receives one row of the export as its cells: the header first, then one row per invoice.
using TExportRows = std::function<void(const std::vector<std::string>& cells)>;

// The export's inputs as the operation takes them (the filter normalised); it refuses nothing.
void CheckExportFaktur(TExportFakturData& data);
