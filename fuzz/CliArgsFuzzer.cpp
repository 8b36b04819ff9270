// The command line's argument parser: fuzzed words parsed with the options and flags of one of
// the program's commands (TCliArgs), then read as the commands read them (the invoice filter,
// the limit, a date, whole numbers), and the whole command line once more through the front
// end with --help or --version, which parses the global options and finds the command without
// touching any file.
//
// The only failure a command line may cause is the parser's own usage error (ECliUsage, exit
// status 2); anything else escaping is a fault. What the parser accepts it must report as given:
// each word is a positional word, a flag or an option's value, in order, the last value of an
// option winning; the readers accept exactly the texts of their form and return what the text
// says. Each is checked against a plain reading of the words written here for that purpose.
//
// Input: one byte choosing the command, one byte of modes, then the words, each ended by a NUL.

#include <climits>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/AuxProj.h"
#include "base/DateTime.h"
#include "cli/Cli.h"
#include "cli/InvoiceOptions.h"
#include "cli/LimitOption.h"
#include "fuzz/FuzzInput.h"

namespace {

struct TCommandArgs {
    const char* Name;
    std::vector<std::string> Options;  // those that take a value
    std::vector<std::string> Flags;
};

std::vector<std::string> Plus(std::vector<std::string> list,
                              std::initializer_list<const char*> more) {
    list.insert(list.end(), more.begin(), more.end());
    return list;
}

// The options and flags each command gives its parser (cli/*Commands.cpp).
const std::vector<TCommandArgs>& Commands() {
    static const std::vector<TCommandArgs> commands = {
        {"demo", {"--invoices", "--seed"}, {}},
        {"agendas", {}, {}},
        {"years", {}, {}},
        {"config", {}, {}},
        {"config set", {}, {}},
        {"table info", {}, {}},
        {"table dump", {"--index", "--range"}, {}},
        {"export-faktur", Plus(kInvoiceOptions, {"--output", "--decimal"}),
         Plus(kInvoiceFlags, {"--bom"})},
        {"vymazani-faktur", Plus(kInvoiceOptions, {"--confirm"}), kInvoiceFlags},
        {"oprava-faktury", Plus(kInvoiceOptions, {"--zmena-predkontace"}),
         Plus(kInvoiceFlags, {"--zaokrouhleni"})},
        {"oprava-vs-faktury", kInvoiceOptions, kInvoiceFlags},
        {"korekce-faktury", Plus(kInvoiceOptions, {"--limit"}), kInvoiceFlags},
        {"zaokrouhleni-faktur", Plus(kInvoiceOptions, {"--limit"}), kInvoiceFlags},
        {"nove-cislo-dokladu", {"--rada"}, {}},
        {"zmena-zaznamu", {"--klicu"}, {"--test", "--rok"}},
        {"vystaveni-dobropisu", InvoiceOptionsWith({"--rada", "--datum"}), kInvoiceFlags},
        {"vzajemne-zapocty", InvoiceOptionsWith({"--typ", "--datum"}), kInvoiceFlags},
        {"undo", {}, {"--list", "--force"}},
    };
    return commands;
}

bool Contains(const std::vector<std::string>& list, const std::string& word) {
    for (const std::string& item : list)
        if (item == word) return true;
    return false;
}

// The words as the parser should read them: nullopt for a usage error.
struct TReading {
    std::vector<std::string> Positional;
    std::vector<std::pair<std::string, std::string>> Values;
    std::vector<std::string> Flags;
};

std::optional<TReading> PlainReading(const std::vector<std::string>& words,
                                     const TCommandArgs& command) {
    TReading reading;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.compare(0, 2, "--") != 0) {
            reading.Positional.push_back(word);
        } else if (Contains(command.Flags, word)) {
            reading.Flags.push_back(word);
        } else if (Contains(command.Options, word)) {
            if (i + 1 == words.size()) return std::nullopt;
            reading.Values.emplace_back(word, words[++i]);
        } else {
            // "--name=value": no option name holds a '='.
            const size_t equals = word.find('=');
            if (equals == std::string::npos || !Contains(command.Options, word.substr(0, equals)))
                return std::nullopt;
            reading.Values.emplace_back(word.substr(0, equals), word.substr(equals + 1));
        }
    }
    return reading;
}

std::optional<std::string> LastValue(const TReading& reading, const std::string& option) {
    std::optional<std::string> value;
    for (const auto& [name, text] : reading.Values)
        if (name == option) value = text;
    return value;
}

// A whole number as the parser takes it: an optional '-', then decimal digits, nothing else,
// within [low, high].
std::optional<long long> PlainNumber(const std::string& text, long long low, long long high) {
    const bool negative = !text.empty() && text[0] == '-';
    const size_t start = negative ? 1 : 0;
    if (text.size() == start) return std::nullopt;
    __int128 value = 0;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > (static_cast<__int128>(1) << 64)) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < low || value > high) return std::nullopt;
    return static_cast<long long>(value);
}

// A limit in hundredths: blanks and control characters around it dropped, an optional sign,
// digits with at most one '.' or ',' and at most two digits after it, at least one digit, at most
// the window's bound (999,999,999.99).
std::optional<long long> PlainLimitCents(const std::string& typed) {
    size_t begin = 0, end = typed.size();
    while (begin < end && static_cast<unsigned char>(typed[begin]) <= 32) ++begin;
    while (end > begin && static_cast<unsigned char>(typed[end - 1]) <= 32) --end;
    const std::string text = typed.substr(begin, end - begin);
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
    const size_t separator = text.find_first_of(".,", i);
    const std::string whole =
        text.substr(i, separator == std::string::npos ? std::string::npos : separator - i);
    const std::string decimals =
        separator == std::string::npos ? std::string() : text.substr(separator + 1);
    if (whole.empty() && decimals.empty()) return std::nullopt;
    if (decimals.size() > 2) return std::nullopt;
    __int128 cents = 0;
    for (const std::string* part : {&whole, &decimals})
        for (char c : *part) {
            if (c < '0' || c > '9') return std::nullopt;
            cents = cents * 10 + (c - '0');
            if (cents > 99999999999) return std::nullopt;
        }
    for (size_t d = decimals.size(); d < 2; ++d) cents *= 10;
    if (cents > 99999999999) return std::nullopt;
    return static_cast<long long>(negative ? -cents : cents);
}

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// A date as RRRR-MM-DD naming a day between the years 1 and 9999: {year, month, day}.
std::optional<TCalendarDate> PlainDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int parts[3] = {0, 0, 0};
    const size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (size_t i = starts[p]; i < starts[p] + lengths[p]; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            parts[p] = parts[p] * 10 + (text[i] - '0');
        }
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int year = parts[0], month = parts[1], day = parts[2];
    if (year < 1 || month < 1 || month > 12 || day < 1) return std::nullopt;
    if (day > kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0)) return std::nullopt;
    TCalendarDate date;
    date.Year = year;
    date.Month = month;
    date.Day = day;
    return date;
}

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

// Runs `read`; true when it finished, false when it raised the usage error. Any other
// exception is a fault.
template <typename F>
bool Accepted(F read) {
    try {
        read();
        return true;
    } catch (const ECliUsage&) {
        return false;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exception: %s\n", e.what());
        Broken("only the parser's usage error may escape");
    } catch (...) {
        Broken("only the parser's usage error may escape");
    }
}

// The readers the commands apply to the parsed options.
void CheckReaders(const TCliArgs& args, const TReading& reading, const TCommandArgs& command) {
    const struct {
        long long Low, High;
    } kRanges[] = {{INT32_MIN, INT32_MAX},
                   {1, 10},
                   {0, 10'000'000},
                   {0, 9'000'000'000'000'000'000LL},
                   {INT64_MIN, INT64_MAX}};
    for (const std::string& option : command.Options) {
        const std::optional<std::string> text = LastValue(reading, option);
        for (const auto& range : kRanges) {
            std::optional<long long> number;
            const bool ok = Accepted([&] { number = args.Number(option, range.Low, range.High); });
            if (!text) {
                FUZZ_CHECK(ok && !number);
                continue;
            }
            const std::optional<long long> plain = PlainNumber(*text, range.Low, range.High);
            FUZZ_CHECK(ok == plain.has_value());
            FUZZ_CHECK(!ok || number == plain);
        }
    }

    if (Contains(command.Options, "--limit")) {
        Money limit;
        const bool ok = Accepted([&] { limit = LimitFromArgs(args); });
        const std::optional<std::string> text = LastValue(reading, "--limit");
        const std::optional<long long> cents = text ? PlainLimitCents(*text) : std::nullopt;
        FUZZ_CHECK(ok == cents.has_value());
        FUZZ_CHECK(!ok || limit.Raw() == *cents * (Money::kScale / 100));
    }

    if (Contains(command.Options, "--datum")) {
        TDateTime date = 0;
        const bool ok = Accepted([&] { date = DateFromArgs(args, "--datum"); });
        const std::optional<std::string> text = LastValue(reading, "--datum");
        if (!text) {
            FUZZ_CHECK(ok && date == 0);
        } else {
            const std::optional<TCalendarDate> plain = PlainDate(*text);
            FUZZ_CHECK(ok == plain.has_value());
            if (ok) {
                const TCalendarDate decoded = DecodeDate(date);
                FUZZ_CHECK(decoded.Year == plain->Year && decoded.Month == plain->Month &&
                           decoded.Day == plain->Day);
            }
        }
    }

    // The invoice filter; a --list names a file or standard input, which a fuzzer does not
    // read (the list reader has a target of its own).
    if (Contains(command.Options, "--paid") && !LastValue(reading, "--list")) {
        TFakturyFilter filter;
        const bool ok = Accepted([&] { filter = FilterFromArgs(args); });
        const auto from = LastValue(reading, "--vs-from"), to = LastValue(reading, "--vs-to");
        const auto paid = LastValue(reading, "--paid");
        const auto vsFrom = from ? PlainNumber(*from, INT32_MIN, INT32_MAX) : std::nullopt;
        const auto vsTo = to ? PlainNumber(*to, INT32_MIN, INT32_MAX) : std::nullopt;
        const bool good = (!from || vsFrom) && (!to || vsTo) &&
                          (!paid || *paid == "yes" || *paid == "no" || *paid == "any");
        FUZZ_CHECK(ok == good);
        if (!ok) return;
        const TFakturyFilter defaults;
        FUZZ_CHECK(filter.FPrefixAllow == LastValue(reading, "--prefix-allow").value_or(""));
        FUZZ_CHECK(filter.FPrefixDeny == LastValue(reading, "--prefix-deny").value_or(""));
        FUZZ_CHECK(filter.FPredkontace == LastValue(reading, "--predkontace").value_or(""));
        FUZZ_CHECK(filter.FFaktury == !Contains(reading.Flags, "--no-invoices"));
        FUZZ_CHECK(filter.FDobropisy == !Contains(reading.Flags, "--no-credit-notes"));
        FUZZ_CHECK(filter.FVSAll == (!from && !to));
        FUZZ_CHECK(filter.FVSFrom == vsFrom.value_or(defaults.FVSFrom));
        FUZZ_CHECK(filter.FVSTo == vsTo.value_or(defaults.FVSTo));
        FUZZ_CHECK(filter.FNeuhrazene == (!paid || *paid == "any" ? -1 : *paid == "yes" ? 0 : 1));
        FUZZ_CHECK(filter.FSeznam.empty());
    }
}

void CheckCommandArgs(const std::vector<std::string>& words, const TCommandArgs& command) {
    std::optional<TCliArgs> args;
    const bool ok = Accepted([&] { args.emplace(words, command.Options, command.Flags); });
    const std::optional<TReading> reading = PlainReading(words, command);
    FUZZ_CHECK(ok == reading.has_value());
    if (!ok) return;

    FUZZ_CHECK(args->Positional() == reading->Positional);
    for (const std::string& flag : command.Flags)
        FUZZ_CHECK(args->Flag(flag) == Contains(reading->Flags, flag));
    for (const std::string& option : command.Options)
        FUZZ_CHECK(args->Value(option) == LastValue(*reading, option));
    // What is not an option of the command reads as not given.
    for (const std::string& word : words)
        if (!Contains(command.Options, word) && !Contains(command.Flags, word)) {
            FUZZ_CHECK(!args->Value(word));
            FUZZ_CHECK(!args->Flag(word));
        }
    for (size_t count = 0; count <= reading->Positional.size() + 1; ++count)
        FUZZ_CHECK(Accepted([&] { args->RequirePositional(count); }) ==
                   (count == reading->Positional.size()));

    CheckReaders(*args, *reading, command);
}

// The front end on the command line with --help or --version in front (where no option can
// take it as its value, so the command never runs): the global options are taken out wherever
// they stand, the command is found, and it prints the help or the version (status 0), or the
// usage error (status 2) of a global option that the line ends before its value. It opens
// neither the settings file nor the data.
void CheckFrontEnd(std::vector<std::string> words, bool version) {
    words.insert(words.begin(), {"davkovna-cli", version ? "--version" : "--help"});
    bool missingValue = false;
    for (size_t i = 2; i < words.size(); ++i)
        if (words[i] == "--root" || words[i] == "--agenda" || words[i] == "--year") {
            if (i + 1 == words.size()) missingValue = true;
            ++i;  // its value, whatever it is
        } else if (words[i] == "--version") {
            version = true;  // over --help
        }
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    std::ostringstream out, err;
    int status = -1;
    try {
        status = RunCli(static_cast<int>(argv.size()), argv.data(), out, err);
    } catch (...) {
        Broken("RunCli lets an exception escape");
    }
    if (missingValue) {
        FUZZ_CHECK(status == 2);
        FUZZ_CHECK(err.str().rfind("davkovna-cli: ", 0) == 0);
        return;
    }
    FUZZ_CHECK(status == 0);
    FUZZ_CHECK(err.str().empty());
    if (version)
        FUZZ_CHECK(out.str().rfind("davkovna-cli ", 0) == 0);
    else
        FUZZ_CHECK(out.str().rfind("Použití: ", 0) == 0 || out.str().rfind("Money S3", 0) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    TFuzzInput input(data, size);
    const TCommandArgs& command = Commands()[input.Byte() % Commands().size()];
    const std::uint8_t modes = input.Byte();
    std::vector<std::string> words;
    while (!input.Empty()) words.push_back(input.Text());

    CheckCommandArgs(words, command);
    if (modes & 1) {
        // The command's own words in front, as a user types them.
        std::vector<std::string> line;
        for (std::string name = command.Name; !name.empty();) {
            const size_t space = name.find(' ');
            line.push_back(name.substr(0, space));
            name = space == std::string::npos ? "" : name.substr(space + 1);
        }
        line.insert(line.end(), words.begin(), words.end());
        CheckFrontEnd(line, modes & 2);
    }
    return 0;
}
