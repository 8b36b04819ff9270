#pragma once
// The refusal of a document number series the working year does not have, naming the series
// that it has, so that the user can pick one (the credit notes, the offsets and the command
// that allocates a number refuse the same way).
//
// Thread contract: reads the year's CisRady on the calling thread, as the agenda's owner.

#include <string>

class TMoneyS3Agenda;

// "Špatná číselná řada "X"; řady roku 2026: DBrrrr, FVrrrr". When the series cannot be read,
// the first sentence alone.
std::string BadSeriesMessage(const TMoneyS3Agenda& agenda, const std::string& rada);
