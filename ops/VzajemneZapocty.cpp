// Mutual offset of an invoice and its credit note by an internal document.
//
// Settling a pair takes five writes in three tables: the internal document, the invoice's
// payment row, the invoice, the credit note's payment row and the credit note. The engine has
// no transaction over them, and a pair stopped between two of them would leave one document
// paid and the other not, with an internal document that pays half of what it says. So every
// pair is recorded first in a journal file of its own (the years, the internal numbers and every
// value the writes change, with the values they had), and that file is removed after the last
// write. An error during the pair reverts what was written before it passes on; a run that was
// killed leaves the journal behind, and the next real run completes the pair when the documents
// are still as the journal found them, or reverts it otherwise. A test run writes nothing, not
// even to mend: it names the waiting pairs first and decides as if they were mended.
//
// Two runs may offset the same invoices at once: a real run holds each invoice's row locked from
// the checks that it is unpaid until the pair is settled, so the second waits and then finds the
// invoice paid instead of settling the pair once more.

#include "ops/VzajemneZapocty.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "base/AuxProj.h"
#include "base/Exception.h"
#include "base/Format.h"
#include "base/Paths.h"
#include "money/DBMoney.h"
#include "money/MoneyS3Helper.h"
#include "money/RowEdit.h"
#include "ops/DocumentHold.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/RunRecord.h"
#include "ops/SeriesMessage.h"

namespace fs = std::filesystem;

namespace {

// UcDokTyp names its fields with trailing blanks up to ten characters; they are used so.
constexpr const char* kTypIndex = "Typ       ;Zkratka   ";
constexpr int kInterniDoklad = 7;
constexpr const char* kRelLinksIndex = "SrcYear;SrcType;SrcID;RelType;SubRelType;ID";
constexpr const char* kUhradyIndex = "TypeHDokl;CisloHDokl;HRok;Poradi";

// The writes of a pair, in their order, as the write hook numbers them.
enum TPairWrite {
    pwInterniDoklad = 1,
    pwUhradaFaktury = 2,
    pwFaktura = 3,
    pwUhradaDobropisu = 4,
    pwDobropis = 5,
    pwHotovo = 6  // after the last write, before the journal goes
};

// The current date and time of the local clock.
TDateTime Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                      static_cast<int>(millis));
}

// ---- the pair ----

// One of the two documents a pair pays, with the values its settlement changes as they were.
struct TPaidDocument {
    std::string Rok;  // year key of its VFaktury
    int Cislo = 0;
    std::string Doklad;
    std::string Mena;
    Money Proplatit;
    TDateTime Uhrazeno = 0;
    Money PriUhrZbyv;
};

struct TPair {
    std::string CilovyRok;  // the target year: IntDokl and Uhrady
    int IntCislo = 0;
    std::string IntDoklad;
    TDateTime Datum = 0;
    TPaidDocument Faktura, Dobropis;
};

// HRok of a payment row: the paid document's year, set only when it is not the target year.
std::string PaymentYear(const TPair& pair, const TPaidDocument& paid) {
    return paid.Rok == pair.CilovyRok ? std::string() : paid.Rok;
}

// The payment row of `paid` by the pair's internal document (number `poradi` of the pair),
// filled in the order of the table; the caller posts it.
void FillPayment(TMoneyTable& uhrady, const TPair& pair, const TPaidDocument& paid, int poradi) {
    const std::string hRok = PaymentYear(pair, paid);
    if (!hRok.empty()) uhrady.FieldNamed("HRok").SetText(hRok);
    uhrady.FieldNamed("TypeHDokl").SetText("FV");
    uhrady.FieldNamed("CisloHDokl").SetInt(paid.Cislo);
    uhrady.FieldNamed("TypeUDokl").SetText("I");
    uhrady.FieldNamed("CisloUDokl").SetInt(pair.IntCislo);
    uhrady.FieldNamed("Prijem").SetBool(poradi == 1);
    uhrady.FieldNamed("Poradi").SetInt(poradi);
    const std::string mena = paid.Mena.empty() ? std::string("Kč") : paid.Mena;
    uhrady.FieldNamed("MenaVystav").SetText(mena);
    uhrady.FieldNamed("MenaUhrady").SetText(mena);
    for (const char* field : {"KursDV", "PocetDV", "KursDU", "PocetDU"})
        uhrady.FieldNamed(field).SetInt(1);
    for (const char* field : {"Castka", "CastkaVMU", "Valuty"})
        uhrady.FieldNamed(field).SetMoney(paid.Proplatit);
}

// The current row of `faktury` (in edit state) marked paid by the pair's internal document.
void FillPaid(TMoneyTable& faktury, const TPair& pair) {
    faktury.FieldNamed("UDoklad").SetText(pair.IntDoklad);
    faktury.FieldNamed("Uhrazeno").SetDate(pair.Datum);
    faktury.FieldNamed("Proplatit").SetMoney(Money());
    faktury.FieldNamed("PriUhrZbyv").SetMoney(Money());
}

// ---- the journal file ----

std::string Escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

std::string NumberText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

template <class T>
bool ParseNumber(const std::string& text, T& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

constexpr const char* kJournalHeader = "davkovna vzajemny zapocet 1";
constexpr const char* kJournalEnd = "konec";

void PutDocument(std::string& out, const char* prefix, const TPaidDocument& d) {
    auto put = [&](const char* key, const std::string& value) {
        out += std::string(prefix) + key + "=" + Escape(value) + "\n";
    };
    put("Rok", d.Rok);
    put("Cislo", std::to_string(d.Cislo));
    put("Doklad", d.Doklad);
    put("Mena", d.Mena);
    put("Proplatit", std::to_string(d.Proplatit.Raw()));
    put("Uhrazeno", NumberText(d.Uhrazeno));
    put("PriUhrZbyv", std::to_string(d.PriUhrZbyv.Raw()));
}

std::string PairText(const TPair& pair) {
    std::string out = std::string(kJournalHeader) + "\n";
    out += "CilovyRok=" + Escape(pair.CilovyRok) + "\n";
    out += "IntCislo=" + std::to_string(pair.IntCislo) + "\n";
    out += "IntDoklad=" + Escape(pair.IntDoklad) + "\n";
    out += "Datum=" + NumberText(pair.Datum) + "\n";
    PutDocument(out, "Faktura.", pair.Faktura);
    PutDocument(out, "Dobropis.", pair.Dobropis);
    return out + kJournalEnd + "\n";
}

// The pair a journal holds; none when the text is not a whole journal (a run stopped while
// writing it, before the pair's first write).
std::optional<TPair> PairFromText(const std::string& text) {
    std::map<std::string, std::string> values;
    size_t start = 0;
    bool header = false, end = false;
    while (start < text.size()) {
        size_t stop = text.find('\n', start);
        if (stop == std::string::npos) return std::nullopt;  // a cut last line
        const std::string line = text.substr(start, stop - start);
        start = stop + 1;
        if (!header) {
            if (line != kJournalHeader) return std::nullopt;
            header = true;
        } else if (line == kJournalEnd) {
            end = true;
            break;
        } else {
            const size_t eq = line.find('=');
            if (eq == std::string::npos) return std::nullopt;
            values[line.substr(0, eq)] = Unescape(line.substr(eq + 1));
        }
    }
    if (!end) return std::nullopt;
    bool ok = true;
    auto textOf = [&](const std::string& key) {
        auto it = values.find(key);
        if (it == values.end()) {
            ok = false;
            return std::string();
        }
        return it->second;
    };
    auto integer = [&](const std::string& key) {
        int value = 0;
        ok = ParseNumber(textOf(key), value) && ok;
        return value;
    };
    auto money = [&](const std::string& key) {
        std::int64_t raw = 0;
        ok = ParseNumber(textOf(key), raw) && ok;
        return Money::FromRaw(raw);
    };
    auto date = [&](const std::string& key) {
        double value = 0;
        ok = ParseNumber(textOf(key), value) && ok;
        return value;
    };
    auto document = [&](const std::string& prefix) {
        TPaidDocument d;
        d.Rok = textOf(prefix + "Rok");
        d.Cislo = integer(prefix + "Cislo");
        d.Doklad = textOf(prefix + "Doklad");
        d.Mena = textOf(prefix + "Mena");
        d.Proplatit = money(prefix + "Proplatit");
        d.Uhrazeno = date(prefix + "Uhrazeno");
        d.PriUhrZbyv = money(prefix + "PriUhrZbyv");
        return d;
    };
    TPair pair;
    pair.CilovyRok = textOf("CilovyRok");
    pair.IntCislo = integer("IntCislo");
    pair.IntDoklad = textOf("IntDoklad");
    pair.Datum = date("Datum");
    pair.Faktura = document("Faktura.");
    pair.Dobropis = document("Dobropis.");
    if (!ok) return std::nullopt;
    return pair;
}

// An open file descriptor, closed with its owner (which also drops its lock).
class TFileHandle {
public:
    explicit TFileHandle(int fd = -1) : FFd(fd) {}
    ~TFileHandle() { Reset(); }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    int Get() const { return FFd; }
    void Reset(int fd = -1) {
        if (FFd >= 0) ::close(FFd);
        FFd = fd;
    }

private:
    int FFd;
};

[[noreturn]] void JournalError(const fs::path& file) {
    ProjError(Format("Záznam rozpracovaného zápočtu \"%s\" nelze zapsat: %s",
                     {file.string(), std::string(std::strerror(errno))}));
}

// The agenda folder, where the journals lie.
fs::path AgendaFolder(const TMoneyS3Agenda& agenda) {
    return ResolvePathCase(TMoneyS3Helper(agenda.FRootDirectory).FolderPath(agenda.FAgenda, ""));
}

// The journal of the pair this run is settling: written and locked before the pair's first
// write, removed after its last. While its run lives the lock stays, so another run leaves the
// pair alone; the kernel drops the lock of a run that is killed, and the next run mends it.
class TPairJournal {
public:
    explicit TPairJournal(const TMoneyS3Agenda& agenda)
        : FFile(AgendaFolder(agenda) / (std::string(kZapocetJournalPrefix) +
                                        std::to_string(::getpid()) + kZapocetJournalSuffix)) {}
    // The file stays when the pair could not be reverted: the next run mends it.
    ~TPairJournal() = default;
    TPairJournal(const TPairJournal&) = delete;
    TPairJournal& operator=(const TPairJournal&) = delete;

    bool Active() const { return FHandle.Get() >= 0; }

    // Records the pair; everything is on disk when this returns.
    void Begin(const TPair& pair) {
        FHandle.Reset(::open(FFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (FHandle.Get() < 0) JournalError(FFile);
        if (::flock(FHandle.Get(), LOCK_EX) != 0) Fail();
        const std::string text = PairText(pair);
        for (size_t done = 0; done < text.size();) {
            const ssize_t written = ::write(FHandle.Get(), text.data() + done, text.size() - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) Fail();
            done += static_cast<size_t>(written);
        }
        if (::fdatasync(FHandle.Get()) != 0) Fail();
    }

    // The pair is settled or reverted: the journal goes.
    void End() {
        ::unlink(FFile.c_str());
        FHandle.Reset();
    }

private:
    [[noreturn]] void Fail() {
        const int error = errno;
        End();
        errno = error;
        JournalError(FFile);
    }

    fs::path FFile;
    TFileHandle FHandle;
};

// ---- mending a pair ----

// The tables a pair's writes touch, opened afresh (by the mending, and by the revert after an
// error, which must not disturb the run's own cursors).
struct TPairTables {
    TPairTables(const TMoneyS3Agenda& agenda, const TPair& pair)
        : IntDokl(Open(agenda, "IntDokl", pair.CilovyRok, "Cislo")),
          Uhrady(Open(agenda, "Uhrady", pair.CilovyRok, kUhradyIndex)),
          Faktury(Open(agenda, "VFaktury", pair.Faktura.Rok, "Cislo")),
          Dobropisy(Open(agenda, "VFaktury", pair.Dobropis.Rok, "Cislo")) {}

    static std::unique_ptr<TMoneyTable> Open(const TMoneyS3Agenda& agenda, const char* name,
                                             const std::string& year, const char* index) {
        std::unique_ptr<TMoneyTable> table = agenda.OpenAgendaTable(name, year);
        table->SetIndexFieldNames(index);
        table->Open();
        return table;
    }

    std::unique_ptr<TMoneyTable> IntDokl, Uhrady, Faktury, Dobropisy;
};

// Puts `intDokl` on the pair's internal document; false when it is not there.
bool SeekInternal(TMoneyTable& intDokl, const TPair& pair) {
    return intDokl.SeekKey({pair.IntCislo}) &&
           intDokl.FieldNamed("Doklad").GetText() == pair.IntDoklad;
}

// Puts `uhrady` on the payment row `poradi` of `paid` by the pair's internal document.
bool SeekPayment(TMoneyTable& uhrady, const TPair& pair, const TPaidDocument& paid, int poradi) {
    if (!uhrady.SeekKey({"FV", paid.Cislo})) return false;
    for (; !uhrady.Eof(); uhrady.Next()) {
        if (uhrady.FieldNamed("TypeHDokl").GetText() != "FV" ||
            uhrady.FieldNamed("CisloHDokl").GetInt() != paid.Cislo)
            return false;
        if (uhrady.FieldNamed("Poradi").GetInt() == poradi &&
            uhrady.FieldNamed("TypeUDokl").GetText() == "I" &&
            uhrady.FieldNamed("CisloUDokl").GetInt() == pair.IntCislo)
            return true;
    }
    return false;
}

// What a paid document looks like now.
enum TPaidState {
    psMissing,  // not in its table any more
    psMarked,   // paid by the pair's internal document
    psOpen,     // unpaid, with the amount the journal found
    psChanged   // anything else: changed by someone since
};

TPaidState PaidState(TMoneyTable& faktury, const TPair& pair, const TPaidDocument& paid) {
    if (!faktury.SeekKey({paid.Cislo})) return psMissing;
    const std::string uDoklad = faktury.FieldNamed("UDoklad").GetText();
    if (uDoklad == pair.IntDoklad) return psMarked;
    if (uDoklad.empty() && faktury.FieldNamed("Proplatit").GetMoney() == paid.Proplatit)
        return psOpen;
    return psChanged;
}

// Writes the missing parts of a pair whose internal document stands. True when it wrote any.
bool CompletePair(TPairTables& t, const TPair& pair) {
    bool wrote = false;
    int poradi = 1;
    for (auto [paid, table] : {std::pair{&pair.Faktura, t.Faktury.get()},
                               std::pair{&pair.Dobropis, t.Dobropisy.get()}}) {
        if (!SeekPayment(*t.Uhrady, pair, *paid, poradi)) {
            TRowEdit row(*t.Uhrady, false, TRowEdit::rmInsert);
            FillPayment(*t.Uhrady, pair, *paid, poradi);
            row.Finish();
            wrote = true;
        }
        if (PaidState(*table, pair, *paid) == psOpen) {
            TRowEdit row(*table, false);
            FillPaid(*table, pair);
            row.Finish();
            wrote = true;
        }
        ++poradi;
    }
    return wrote;
}

// Takes back every write of the pair that is in the tables, the last first. True when it
// changed anything. The internal document's number stays consumed, as after any failed issue.
bool RevertPair(TPairTables& t, const TPair& pair) {
    bool changed = false;
    int poradi = 2;
    for (auto [paid, table] : {std::pair{&pair.Dobropis, t.Dobropisy.get()},
                               std::pair{&pair.Faktura, t.Faktury.get()}}) {
        if (PaidState(*table, pair, *paid) == psMarked) {
            TRowEdit row(*table, false);
            table->FieldNamed("UDoklad").SetText("");
            if (paid->Uhrazeno == 0)
                table->FieldNamed("Uhrazeno").SetNull();
            else
                table->FieldNamed("Uhrazeno").SetDate(paid->Uhrazeno);
            table->FieldNamed("Proplatit").SetMoney(paid->Proplatit);
            table->FieldNamed("PriUhrZbyv").SetMoney(paid->PriUhrZbyv);
            row.Finish();
            changed = true;
        }
        if (SeekPayment(*t.Uhrady, pair, *paid, poradi)) {
            t.Uhrady->Delete();
            changed = true;
        }
        --poradi;
    }
    if (SeekInternal(*t.IntDokl, pair)) {
        t.IntDokl->Delete();
        changed = true;
    }
    return changed;
}

// Whether a pair that a killed run left behind is to be completed: its internal document stands
// and both documents are either paid by it or still unpaid as the journal found them. Otherwise
// it is reverted. Only reads.
bool CompletesForward(TPairTables& t, const TPair& pair) {
    auto usable = [&](TMoneyTable& table, const TPaidDocument& paid) {
        const TPaidState state = PaidState(table, pair, paid);
        return state == psMarked || state == psOpen;
    };
    return SeekInternal(*t.IntDokl, pair) && usable(*t.Faktury, pair.Faktura) &&
           usable(*t.Dobropisy, pair.Dobropis);
}

// Completes or reverts a pair that a killed run left behind. Only a real run mends: a test run
// writes nothing, not even to mend (see WaitingPairs).
void MendPair(const TMoneyS3Agenda& agenda, const TPair& pair) {
    TPairTables t(agenda, pair);
    const bool complete = CompletesForward(t, pair);
    if (complete ? CompletePair(t, pair) : RevertPair(t, pair))
        agenda.LogLine(1, Format(complete ? "Nedokončený zápočet %s (faktura/dobropis: %s/%s) "
                                            "byl dokončen"
                                          : "Nedokončený zápočet %s (faktura/dobropis: %s/%s) "
                                            "byl vrácen",
                                 {pair.IntDoklad, pair.Faktura.Doklad, pair.Dobropis.Doklad}));
}

// Calls `visit` with the file and the pair of every journal that no living run holds, the file
// held locked meanwhile; the pair is none for a journal cut short (its run stopped while
// writing it, before the pair's first write: there is nothing to mend).
void ForEachLeftPair(
    const TMoneyS3Agenda& agenda,
    const std::function<void(const fs::path&, const std::optional<TPair>&)>& visit) {
    const fs::path folder = AgendaFolder(agenda);
    std::vector<fs::path> journals;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::string prefix = kZapocetJournalPrefix, suffix = kZapocetJournalSuffix;
        if (name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) &&
            name.ends_with(suffix))
            journals.push_back(it->path());
    }
    std::sort(journals.begin(), journals.end());
    for (const fs::path& file : journals) {
        TFileHandle handle(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        if (handle.Get() < 0) continue;  // removed meanwhile by its run
        if (::flock(handle.Get(), LOCK_EX | LOCK_NB) != 0) continue;  // its run is alive
        struct stat info {};
        if (::fstat(handle.Get(), &info) != 0 || info.st_nlink == 0) continue;  // just removed
        std::string text;
        char buffer[4096];
        for (ssize_t got; (got = ::read(handle.Get(), buffer, sizeof buffer)) != 0;) {
            if (got < 0 && errno == EINTR) continue;
            if (got < 0)
                ProjError(
                    Format("Záznam rozpracovaného zápočtu \"%s\" nelze přečíst", {file.string()}));
            text.append(buffer, static_cast<size_t>(got));
        }
        visit(file, PairFromText(text));
    }
}

// Mends every pair whose journal no living run holds (a real run).
void MendInterruptedPairs(const TMoneyS3Agenda& agenda) {
    ForEachLeftPair(agenda, [&](const fs::path& file, const std::optional<TPair>& pair) {
        if (pair) MendPair(agenda, *pair);
        ::unlink(file.c_str());
    });
}

// A pair a killed run left, as a test run sees it: the next real run completes it (Forward) or
// reverts it.
struct TWaitingPair {
    TPair Pair;
    bool Forward = false;
};

// A test run: the pairs killed runs left wait for the next real run, which mends them. The
// report's first line names them; the run then decides as if they were mended. Nothing is
// written, and the journals stay.
std::vector<TWaitingPair> WaitingPairs(const TMoneyS3Agenda& agenda) {
    std::vector<TWaitingPair> waiting;
    ForEachLeftPair(agenda, [&](const fs::path&, const std::optional<TPair>& pair) {
        if (!pair) return;
        TPairTables t(agenda, *pair);
        waiting.push_back({*pair, CompletesForward(t, *pair)});
    });
    if (waiting.empty()) return waiting;
    std::string names;
    for (const TWaitingPair& w : waiting) {
        if (!names.empty()) names += "; ";
        names += Format(w.Forward ? "%s (faktura/dobropis: %s/%s) bude dokončen"
                                  : "%s (faktura/dobropis: %s/%s) bude vrácen",
                        {w.Pair.IntDoklad, w.Pair.Faktura.Doklad, w.Pair.Dobropis.Doklad});
    }
    agenda.LogLine(1, Format("Nedokončené zápočty čekají na ostrý běh: %s", {names}));
    return waiting;
}

// The waiting pair that pays the invoice `cislo` of the year `rok`, or none.
const TWaitingPair* WaitingFor(const std::vector<TWaitingPair>& waiting, const std::string& rok,
                               int cislo) {
    for (const TWaitingPair& w : waiting)
        if (w.Pair.Faktura.Rok == rok && w.Pair.Faktura.Cislo == cislo) return &w;
    return nullptr;
}

// ---- the run ----

// The credit-note table: VFaktury of one year at a time, opened for the year a relation names
// and opened again when a relation names another.
class TCreditNotes {
public:
    explicit TCreditNotes(const TMoneyS3Agenda& agenda) : FAgenda(agenda) {}

    // Puts the table on the credit note `cislo` of the year `rok`. False when it is not there;
    // an empty year (a relation without one) names no table and finds nothing.
    bool Seek(const std::string& rok, int cislo) {
        if (rok.empty()) return false;
        if (!FTable || rok != FRok) {
            FTable.reset();
            FRok.clear();
            FTable = TPairTables::Open(FAgenda, "VFaktury", rok, "Cislo");
            FRok = rok;
        }
        return FTable->SeekKey({cislo});
    }

    TMoneyTable& Table() const { return *FTable; }

private:
    const TMoneyS3Agenda& FAgenda;
    std::unique_ptr<TMoneyTable> FTable;
    std::string FRok;
};

// The description of the internal document: the type's description as a pattern with the
// three document numbers as its values. A description that asks for anything else is refused
// here; it never reaches a printf-style function.
std::string InternalDescription(const std::string& pattern, const std::string& typ,
                                const std::string& faktura, const std::string& dobropis,
                                const std::string& interni) {
    try {
        return Format(pattern, {faktura, dobropis, interni});
    } catch (const EFormatError&) {
        ProjError(
            Format("Popis typu dokladu \"%s\" nelze použít: \"%s\" (smí obsahovat nejvýše "
                   "tři %%s)",
                   {typ, pattern}));
    }
}

// The internal document's number from its type's series and its description: what a real run
// writes, and what a test run foresees by the same reads and checks without taking a number.
struct TInternalDocument {
    std::string Rada;
    std::string Doklad;
    std::int32_t DCislo = 0;
    std::string Popis;
};

TInternalDocument InternalDocument(const TMoneyS3Agenda& agenda, TMoneyTable& typy,
                                   const std::string& typ, const std::string& faktura,
                                   const std::string& dobropis) {
    TInternalDocument document;
    document.Rada = typy.FieldNamed("CisRada   ").GetText();
    const bool found =
        agenda.FTest ? agenda.ForeseeCisloDokladu(document.Rada, document.Doklad, document.DCislo)
                     : agenda.NoveCisloDokladu(document.Rada, document.Doklad, document.DCislo);
    if (!found) ProjError(BadSeriesMessage(agenda, document.Rada));
    document.Popis = InternalDescription(typy.FieldNamed("Popis     ").GetText(), typ, faktura,
                                         dobropis, document.Doklad);
    return document;
}

}  // namespace

void CheckVzajemneZapocty(TVzajemneZapoctyData& data) {
    NormaliseFakturyFilter(data.Filter);
    data.TypDokladu = KeyOfLine(data.TypDokladu);
    if (data.TypDokladu.empty()) ProjError("Typ dokladu není zvolen");
    if (data.Datum == 0) ProjError("Účetní datum není zadáno");
}

void TMoneyS3Agenda::VzajemneZapocty(const TFakturyFilter& filter, const std::string& typ,
                                     TDateTime datum) const {
    const TRunRecord record(*this, "VzajemneZapocty", "Vzájemné zápočty");
    std::unique_ptr<TMoneyTable> faktury = OpenAgendaTable("VFaktury", FRok);
    faktury->Open();
    std::unique_ptr<TMoneyTable> links = OpenAgendaTable("RelLinks", "");
    links->SetIndexFieldNames(kRelLinksIndex);
    links->Open();
    const std::string cilovyRok = RequireYearKey(datum);
    std::unique_ptr<TMoneyTable> intDokl = OpenAgendaTable("IntDokl", cilovyRok);
    intDokl->Open();
    std::unique_ptr<TMoneyTable> uhrady = OpenAgendaTable("Uhrady", cilovyRok);
    uhrady->Open();
    std::unique_ptr<TMoneyTable> typy = OpenAgendaTable("UcDokTyp", cilovyRok);
    typy->SetIndexFieldNames(kTypIndex);
    typy->Open();
    if (!typy->SeekKey({kInterniDoklad, typ}))
        ProjError(Format("Neznámý typ dokladu \"%s\"", {typ}));
    CheckRunWrites({faktury.get(), intDokl.get(), uhrady.get()});

    std::vector<TWaitingPair> waiting;
    if (FTest)
        waiting = WaitingPairs(*this);
    else
        MendInterruptedPairs(*this);

    TCreditNotes dobropisy(*this);
    int found = 0, issued = 0;
    auto hook = [this](TPairWrite write) {
        if (FZapocetWriteHook && !FTest) FZapocetWriteHook(write);
    };

    TMoneyField& fDoklad = faktury->FieldNamed("Doklad");
    for (int position = -1; NextDocument(*faktury, filter, position);) {
        // 1. Credit notes and cancelled invoices are no business of the offset.
        if (faktury->FieldNamed("Dobropis").GetBool() || faktury->FieldNamed("Storno").GetInt())
            continue;
        const std::string fakturaDoklad = fDoklad.GetText();
        // 2. Foreign currency.
        if (!faktury->FieldNamed("Mena").GetText().empty()) {
            LogLine(1, Format("Faktura v cizí měně: %s", {fakturaDoklad}));
            continue;
        }
        // 3. The credit note's relation.
        const int fakturaCislo = faktury->FieldNamed("Cislo").GetInt();
        if (!links->SeekKey({FRok, "FV", fakturaCislo, "DB", ""})) {
            LogLine(1, Format("Faktura: %s, dobropis nevystaven", {fakturaDoklad}));
            continue;
        }
        // 4. Its target type.
        const std::string dstType = links->FieldNamed("DstType").GetText();
        if (dstType != "FV") {
            LogLine(1, Format("Faktura: %s, necekany DstType: \"%s\"", {fakturaDoklad, dstType}));
            continue;
        }
        // 5. The credit note itself.
        const std::string dstYear = links->FieldNamed("DstYear").GetText();
        const int dstId = links->FieldNamed("DstID").GetInt();
        if (!dobropisy.Seek(dstYear, dstId)) {
            LogLine(1, Format("Faktura: %s, dobropis nenalezen %s-%d",
                              {fakturaDoklad, dstYear, dstId}));
            continue;
        }
        TMoneyTable& dobropis = dobropisy.Table();
        const std::string dobropisDoklad = dobropis.FieldNamed("Doklad").GetText();
        // 6. It must be a credit note.
        if (!dobropis.FieldNamed("Dobropis").GetBool()) {
            LogLine(1, Format("Očekáván dobropis: %s", {dobropisDoklad}));
            continue;
        }
        // A test run decides on a pair a killed run left as the real run's mending leaves it:
        // completed, the invoice is paid by its internal document; reverted, it is settled anew.
        if (const TWaitingPair* w = WaitingFor(waiting, FRok, fakturaCislo)) {
            if (w->Forward) {
                LogLine(1, Format("Faktura: %s, má už UDoklad: %s",
                                  {fakturaDoklad, w->Pair.IntDoklad}));
            } else {
                ++found;
                LogLine(1, Format("Faktura: %s/%s", {fakturaDoklad, dobropisDoklad}));
            }
            continue;
        }
        // A real run holds the invoice from here until the pair is settled (its post ends
        // the hold): another run settling the same pair meanwhile waits, and then reads the
        // invoice as paid. The tests below read the row as stored once it is held.
        std::optional<THeldDocument> held;
        if (!FTest) {
            held.emplace(*faktury, fakturaDoklad);
            // Everything that selected the invoice is checked again on it as held.
            if (!DocumentMatches(*faktury, filter) || faktury->FieldNamed("Dobropis").GetBool() ||
                faktury->FieldNamed("Storno").GetInt())
                continue;
        }
        // 7., 8. The invoice is wholly unpaid.
        const std::string fakturaUDoklad = faktury->FieldNamed("UDoklad").GetText();
        if (!fakturaUDoklad.empty()) {
            LogLine(1, Format("Faktura: %s, má už UDoklad: %s", {fakturaDoklad, fakturaUDoklad}));
            continue;
        }
        const Money fakturaProplatit = faktury->FieldNamed("Proplatit").GetMoney();
        if (fakturaProplatit != faktury->FieldNamed("KUhradeSDP").GetMoney()) {
            LogLine(1, Format("Faktura: %s, je už hrazena", {fakturaDoklad}));
            continue;
        }
        // 9., 10. So is the credit note.
        const std::string dobropisUDoklad = dobropis.FieldNamed("UDoklad").GetText();
        if (!dobropisUDoklad.empty()) {
            LogLine(1,
                    Format("Dobropis: %s, má už UDoklad: %s", {dobropisDoklad, dobropisUDoklad}));
            continue;
        }
        const Money dobropisProplatit = dobropis.FieldNamed("Proplatit").GetMoney();
        if (dobropis.FieldNamed("KUhradeSDP").GetMoney() != -dobropisProplatit) {
            LogLine(1, Format("Dobropis: %s, je už hrazený", {dobropisDoklad}));
            continue;
        }
        ++found;
        // A test run makes the real run's writes below and cancels each (TRowEdit), so that its
        // change list shows what the real run would write; its number is foreseen, and neither
        // the pair's journal nor the write hook sees it.

        // Everything the pair's writes need is read before the first of them.
        TPair pair;
        pair.CilovyRok = cilovyRok;
        pair.Datum = datum;
        pair.Faktura = {FRok,
                        fakturaCislo,
                        fakturaDoklad,
                        "",
                        fakturaProplatit,
                        faktury->FieldNamed("Uhrazeno").GetDate(),
                        faktury->FieldNamed("PriUhrZbyv").GetMoney()};
        pair.Dobropis = {dstYear,
                         dobropis.FieldNamed("Cislo").GetInt(),
                         dobropisDoklad,
                         dobropis.FieldNamed("Mena").GetText(),
                         dobropisProplatit,
                         dobropis.FieldNamed("Uhrazeno").GetDate(),
                         dobropis.FieldNamed("PriUhrZbyv").GetMoney()};
        const std::string sazbaDPH1 = dobropis.FieldNamed("SazbaDPH1").GetText();
        const std::string sazbaDPH2 = dobropis.FieldNamed("SazbaDPH2").GetText();

        // The pair's writes (its number included) are one unit of work in the run journal; the
        // pair's own journal file stays for runs without the run journal.
        const TUnitScope unit(*this, fakturaDoklad);
        TPairJournal journal(*this);
        bool creating = true;
        try {
            // 3. The internal document.
            {
                TRowEdit row = InsertRow(*intDokl);
                TMoneyField& cislo = intDokl->FieldNamed("Cislo");
                intDokl->AssignNextId(cislo);
                pair.IntCislo = cislo.GetInt();
                const TInternalDocument internal =
                    InternalDocument(*this, *typy, typ, fakturaDoklad, dobropisDoklad);
                pair.IntDoklad = internal.Doklad;
                intDokl->FieldNamed("Doklad").SetText(pair.IntDoklad);
                intDokl->FieldNamed("Popis").SetText(internal.Popis);
                intDokl->FieldNamed("PrKont").SetText(typy->FieldNamed("Predkontac").GetText());
                intDokl->FieldNamed("Cleneni").SetText(typy->FieldNamed("Cleneni   ").GetText());
                intDokl->FieldNamed("Stred").SetText(typy->FieldNamed("Stredisko ").GetText());
                intDokl->FieldNamed("Zakazka").SetText(typy->FieldNamed("Zakazka   ").GetText());
                intDokl->FieldNamed("Cinnost").SetText(typy->FieldNamed("Cinnost   ").GetText());
                intDokl->FieldNamed("DatUcPr").SetDate(datum);
                intDokl->FieldNamed("DatPln").SetDate(datum);
                intDokl->FieldNamed("DatPor").SetDate(Now());
                intDokl->FieldNamed("TimPor").SetDate(Now());
                intDokl->FieldNamed("ZSazba").SetText(
                    ConfigValue(cilovyRok, "Global", "Základní sazba DPH", sazbaDPH2));
                intDokl->FieldNamed("SSazba").SetText(
                    ConfigValue(cilovyRok, "Global", "Snížená sazba DPH", sazbaDPH1));
                intDokl->FieldNamed("DCislo").SetInt(internal.DCislo);
                intDokl->FieldNamed("DRada").SetText(internal.Rada);
                intDokl->FieldNamed("TypDokl").SetText(typ);
                if (FTest) {
                    LogLine(1, Format("Faktura: %s/%s", {fakturaDoklad, dobropisDoklad}));
                } else {
                    LogLine(1, Format("Faktura/dobropis: %s/%s->%s",
                                      {fakturaDoklad, dobropisDoklad, pair.IntDoklad}));
                    journal.Begin(pair);
                }
                hook(pwInterniDoklad);
                row.Finish();
                if (!FTest) ++issued;
            }
            creating = false;
            // 4. The two payments, each followed by the document it pays.
            int poradi = 1;
            for (auto [paid, table] :
                 {std::pair{&pair.Faktura, faktury.get()}, std::pair{&pair.Dobropis, &dobropis}}) {
                {
                    TRowEdit row = InsertRow(*uhrady);
                    FillPayment(*uhrady, pair, *paid, poradi);
                    hook(poradi == 1 ? pwUhradaFaktury : pwUhradaDobropisu);
                    row.Finish();
                }
                {
                    TRowEdit row = EditRow(*table);
                    FillPaid(*table, pair);
                    hook(poradi == 1 ? pwFaktura : pwDobropis);
                    row.Finish();
                }
                ++poradi;
            }
            hook(pwHotovo);
            if (journal.Active()) journal.End();
        } catch (const std::exception& error) {
            if (creating) LogLine(3, error.what());
            // The revert changes the invoice through tables of its own (a test run held nothing).
            if (held) held->Release();
            if (journal.Active()) {
                try {
                    TPairTables t(*this, pair);
                    if (RevertPair(t, pair))
                        LogLine(1, Format("Zápočet %s (faktura/dobropis: %s/%s) byl vrácen",
                                          {pair.IntDoklad, fakturaDoklad, dobropisDoklad}));
                    journal.End();
                } catch (const std::exception&) {
                    // The error that stopped the pair is the one to report. The journal stays,
                    // and the next run mends the pair.
                }
            }
            throw;
        }
    }
    LogLine(1, Format("Nalezeno: %d, vystaveno dokladů: %d", {found, issued}));
}
