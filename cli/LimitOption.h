#pragma once
// The money limit of the commands that correct amounts below a limit (korekce-faktury,
// zaokrouhleni-faktur): the option --limit as the window's limit edit takes it.

#include <optional>
#include <string>

#include "base/Money.h"
#include "cli/Cli.h"

// The limit as typed: an optional sign, digits and '.' or ',' with at most two decimals, read
// exactly (the window's edit holds the same two decimals; no double in between). None: not an
// amount, or beyond the window's bound.
std::optional<Money> ParseLimit(const std::string& typed);

// The value of --limit; ECliUsage when it is missing or not an amount ParseLimit takes.
Money LimitFromArgs(const TCliArgs& args);
