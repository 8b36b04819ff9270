#pragma once
// Export of issued invoices (TMoneyS3Agenda::ExportFaktur): a header line and one line of 19
// ';'-separated values per selected invoice, into the report. Reads only.

#include "ops/FakturyFilter.h"

struct TExportFakturData {
    TFakturyFilter Filter;
};

// The export's inputs as the operation takes them (the filter normalised); it refuses nothing.
void CheckExportFaktur(TExportFakturData& data);
