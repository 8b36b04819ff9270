/*
 * Builds a folder tree of sample accounting data: two agendas with two years each as table files,
 * and a third that holds only INI files. CreateDemoTree runs one TAgendaWriter per table agenda,
 * which draws the customers, writes the agenda's own tables and lets a TYearWriter fill each year.
 * An invoice is built in memory, then paid, settled or credited, and only then written, because
 * its row stores the outcome. Amounts are integers in haléř until Kc converts them. The years of
 * an agenda share one TRandom, so one extra draw shifts all later draws of that agenda.
 */
#include "demo/DemoData.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "base/DateTime.h"
#include "base/Exception.h"
#include "base/FailureText.h"
#include "engine/TableFile.h"
#include "engine/TableFileWriter.h"
#include "money/Catalog.h"

namespace fs = std::filesystem;

namespace {

// ---- deterministic randomness (the same on every platform and library) ----

class TRandom {
public:
    explicit TRandom(uint64_t seed) : FState(seed) {}
    uint64_t Next() {  // splitmix64
        uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    // Both ends are included: Between(1, 3) is 1 + Below(3). The range must not be empty, since
    // Below(0) would divide by zero.
    int Between(int low, int high) { return low + Below(high - low + 1); }
    // Below(1000) gives 0 to 999, so 0 is never true and 1000 is true every time. A draw is spent
    // in either case.
    bool Chance(int perMille) { return Below(1000) < perMille; }
    template <class T, size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[Below(static_cast<int>(N))];
    }

private:
    uint64_t FState;
};

// ---- Czech texts ----

// Surnames with their feminine forms, and first names of men and women.
struct TSurname {
    const char* Male;
    const char* Female;
};
const TSurname kSurnames[] = {
    {"Novák", "Nováková"},       {"Svoboda", "Svobodová"},   {"Novotný", "Novotná"},
    {"Dvořák", "Dvořáková"},     {"Černý", "Černá"},         {"Procházka", "Procházková"},
    {"Kučera", "Kučerová"},      {"Veselý", "Veselá"},       {"Horák", "Horáková"},
    {"Němec", "Němcová"},        {"Pokorný", "Pokorná"},     {"Marek", "Marková"},
    {"Pospíšil", "Pospíšilová"}, {"Hájek", "Hájková"},       {"Jelínek", "Jelínková"},
    {"Král", "Králová"},         {"Růžička", "Růžičková"},   {"Beneš", "Benešová"},
    {"Fiala", "Fialová"},        {"Sedláček", "Sedláčková"}, {"Doležal", "Doležalová"},
    {"Zeman", "Zemanová"},       {"Kolář", "Kolářová"},      {"Navrátil", "Navrátilová"},
    {"Čermák", "Čermáková"},     {"Vaněk", "Vaňková"},       {"Urban", "Urbanová"},
    {"Blažek", "Blažková"},      {"Kříž", "Křížová"},        {"Kovář", "Kovářová"},
    {"Bartoš", "Bartošová"},     {"Vlček", "Vlčková"},       {"Polák", "Poláková"},
    {"Musil", "Musilová"},       {"Kopecký", "Kopecká"},     {"Šimek", "Šimková"},
    {"Konečný", "Konečná"},      {"Malý", "Malá"},           {"Holub", "Holubová"},
    {"Štěpánek", "Štěpánková"}};
const char* const kMenNames[] = {"Jan",   "Petr",  "Jiří",  "Pavel", "Martin",
                                 "Tomáš", "Josef", "Lukáš", "Karel", "Milan"};
const char* const kWomenNames[] = {"Jana",  "Eva",   "Marie", "Hana",
                                   "Lenka", "Petra", "Lucie", "Věra"};
const char* const kTrades[] = {
    "Stavebniny",   "Autoservis",      "Truhlářství",       "Elektro",
    "Zahradnictví", "Pekařství",       "Instalatérství",    "Kovovýroba",
    "Tiskárna",     "Účetní kancelář", "Pneuservis",        "Klempířství",
    "Pokrývačství", "Sklenářství",     "Realitní kancelář", "Malířství"};
// Repeated entries are weights. Three of the eight are "s.r.o."; the two empty ones make about a
// quarter of the customers sole traders, whom MakeCustomers recognises by the empty suffix.
const char* const kSuffixes[] = {"s.r.o.", "s.r.o.", "s.r.o.", "spol. s r.o.",
                                 "a.s.",   "v.o.s.", "",       ""};
struct TTown {
    const char* Name;
    const char* Psc;
};
const TTown kTowns[] = {{"Praha 4", "140 00"},
                        {"Brno", "602 00"},
                        {"Ostrava", "702 00"},
                        {"Plzeň", "301 00"},
                        {"Olomouc", "779 00"},
                        {"Liberec", "460 01"},
                        {"České Budějovice", "370 01"},
                        {"Hradec Králové", "500 02"},
                        {"Ústí nad Labem", "400 01"},
                        {"Pardubice", "530 02"},
                        {"Zlín", "760 01"},
                        {"Havířov", "736 01"},
                        {"Kladno", "272 01"},
                        {"Jihlava", "586 01"},
                        {"Třebíč", "674 01"},
                        {"Znojmo", "669 02"},
                        {"Kolín", "280 02"},
                        {"Tábor", "390 02"},
                        {"Blansko", "678 01"},
                        {"Vyškov", "682 01"},
                        {"Břeclav", "690 02"},
                        {"Hodonín", "695 01"}};
const char* const kStreets[] = {"Masarykova", "Husova",     "Nádražní",  "Školní",    "Palackého",
                                "Komenského", "Havlíčkova", "Smetanova", "Jiráskova", "Riegrova",
                                "Tyršova",    "Žižkova",    "Dlouhá",    "Polní",     "Lipová",
                                "Zahradní",   "Sokolská",   "Wolkerova", "U Rybníka", "Křižíkova"};

struct TItemKind {
    const char* Popis;
    const char* Zkratka;
    const char* MJ;
    int PriceLow, PriceHigh;  // whole crowns per unit, without VAT
    // Sum knows 21 and 12; a further rate would be booked to the zero-rate base.
    int Rate;                 // VAT rate in percent
    int MaxQuantity;          // whole units on one line
};
const TItemKind kBuildingItems[] = {
    {"Zednické práce", "PR-ZED", "hod", 450, 650, 21, 40},
    {"Betonová směs C20/25", "BET-C20", "m3", 2400, 2900, 21, 12},
    {"Doprava materiálu", "DOPR", "km", 28, 45, 21, 120},
    {"Pronájem lešení", "LES-PRON", "den", 120, 200, 21, 30},
    {"Cihla plná 290×140×65", "CIH-290", "ks", 9, 14, 21, 2000},
    {"Sádrokartonová deska 12,5 mm", "SDK-125", "ks", 180, 260, 21, 60},
    {"Malířské práce", "PR-MAL", "m2", 45, 85, 21, 150},
    {"Výkopové práce minibagrem", "PR-VYK", "hod", 900, 1300, 21, 16},
    {"Projektová dokumentace", "PD", "ks", 8000, 45000, 21, 1},
    {"Revize elektroinstalace", "REV-EL", "ks", 2500, 6000, 21, 1},
    {"Stavební dozor", "DOZOR", "hod", 600, 900, 21, 20},
    {"Suť – odvoz a likvidace", "SUT", "t", 650, 1100, 21, 15},
    {"Rekonstrukce bytu – stavební práce", "REK-BYT", "m2", 1800, 4200, 12, 80},
    {"Zateplení fasády EPS 100 mm", "ZAT-EPS", "m2", 780, 1150, 12, 200},
    {"Oprava střechy rodinného domu", "OPR-STR", "m2", 380, 720, 12, 120},
    {"Správní poplatek – zábor veřejného prostranství", "POPL", "ks", 100, 2000, 0, 1}};
const TItemKind kFlowerItems[] = {
    {"Kytice růží", "KYT-RUZ", "ks", 350, 1200, 12, 5},
    {"Svatební kytice", "KYT-SVA", "ks", 1500, 4500, 12, 1},
    {"Smuteční věnec", "VEN-SMU", "ks", 1200, 3800, 12, 2},
    {"Pokojová rostlina – monstera", "ROS-MON", "ks", 290, 890, 12, 4},
    {"Substrát pro pokojové rostliny 50 l", "SUB-50", "ks", 149, 229, 21, 10},
    {"Aranžmá na stůl", "ARANZ", "ks", 450, 1600, 12, 6},
    {"Dovoz květin", "DOVOZ", "km", 15, 25, 21, 60},
    {"Výzdoba sálu", "VYZD", "hod", 400, 650, 21, 8}};

// TDocument points at these records, so the vector that holds them must not grow or move while
// documents are alive.
struct TCustomer {
    std::string Name, Contact, Street, Psc, Town, Ico, Dic, Phone, Email;
};

// Pads with zeros on the left and never cuts: Digits(7, 3) is "007", Digits(12345, 3) stays
// "12345". Meant for values from 0 up, as a minus sign would end up behind the zeros.
std::string Digits(int64_t value, int width) {
    std::string text = std::to_string(value);
    if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
    return text;
}

// IČO with the modulo-11 check digit, as the registers require.
std::string MakeIco(TRandom& random) {
    int digits[7];
    int sum = 0;
    for (int i = 0; i < 7; ++i) {
        digits[i] = i == 0 ? random.Between(1, 9) : random.Below(10);
        sum += digits[i] * (8 - i);
    }
    // The weights run from 8 down to 2. Digits 1234567 give the sum 112, remainder 2 and check
    // digit 9, hence 12345679. The final % 10 handles the two-digit results: remainder 0 gives 11
    // and so 1, remainder 1 gives 10 and so 0.
    int check = (11 - sum % 11) % 10;
    std::string ico;
    for (int d : digits) ico += static_cast<char>('0' + d);
    return ico + static_cast<char>('0' + check);
}

std::string AsciiLower(std::string_view text) {
    // For e-mail addresses: Czech letters to their base letters.
    static const std::pair<std::string_view, char> folds[] = {
        {"á", 'a'}, {"č", 'c'}, {"ď", 'd'}, {"é", 'e'}, {"ě", 'e'}, {"í", 'i'}, {"ň", 'n'},
        {"ó", 'o'}, {"ř", 'r'}, {"š", 's'}, {"ť", 't'}, {"ú", 'u'}, {"ů", 'u'}, {"ý", 'y'},
        {"ž", 'z'}, {"Č", 'c'}, {"Ř", 'r'}, {"Š", 's'}, {"Ž", 'z'}, {"Ú", 'u'}, {"Ú", 'u'}};
    std::string out;
    // Each pass consumes either a whole folded letter or one byte, so the loop ends for any input.
    // Bytes that are neither folded nor ASCII letters or digits are dropped, blanks among them:
    // "Účetní kancelář" becomes "ucetnikancelar".
    for (size_t i = 0; i < text.size();) {
        bool folded = false;
        for (const auto& [from, to] : folds) {
            if (text.substr(i, from.size()) == from) {
                out += to;
                i += from.size();
                folded = true;
                break;
            }
        }
        if (folded) continue;
        unsigned char c = static_cast<unsigned char>(text[i++]);
        if (c >= 'A' && c <= 'Z')
            out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += static_cast<char>(c);
    }
    return out;
}

std::vector<TCustomer> MakeCustomers(TRandom& random, int count) {
    std::vector<TCustomer> customers;
    customers.reserve(count);
    for (int i = 0; i < count; ++i) {
        TCustomer c;
        const TSurname& family = random.Pick(kSurnames);
        bool woman = random.Chance(400);
        std::string surname = woman ? family.Female : family.Male;
        std::string first = woman ? random.Pick(kWomenNames) : random.Pick(kMenNames);
        std::string suffix = random.Pick(kSuffixes);
        std::string trade = random.Pick(kTrades);
        // A firm carries the founder's (masculine) name; a sole trader his or her own.
        c.Name = suffix.empty() ? first + " " + surname + " – " + trade
                                : trade + " " + family.Male + " " + suffix;
        c.Contact = first + " " + surname;
        const TTown& town = random.Pick(kTowns);
        c.Street =
            std::string(random.Pick(kStreets)) + " " + std::to_string(random.Between(1, 180));
        c.Psc = town.Psc;
        c.Town = town.Name;
        c.Ico = MakeIco(random);
        // The chance is drawn only for an empty suffix, so a firm always has a DIČ and a sole
        // trader lacks one in about four cases of ten.
        c.Dic = suffix.empty() && random.Chance(400) ? "" : "CZ" + c.Ico;
        c.Phone = "+420 " + std::to_string(random.Between(601, 799)) + " " +
                  Digits(random.Below(1000), 3) + " " + Digits(random.Below(1000), 3);
        // Taking one byte as the initial works because every first name in both lists begins with
        // an ASCII letter. "Jan" and "Novák" give the part "jnovak" before the at sign.
        c.Email = AsciiLower(first.substr(0, 1) + surname) + "@" + AsciiLower(trade) + ".cz";
        customers.push_back(std::move(c));
    }
    return customers;
}

// ---- writing tables ----

// Money in haléř (hundredths) inside the generator; the engine's float fields get crowns.
double Kc(int64_t halere) {
    return static_cast<double>(halere) / 100.0;
}
// A day for a date field (or a time of day for a time field).
struct TDay {
    // The wrapper selects the Set overload that calls SetDate; a bare TDateTime would be taken as
    // a number.
    TDateTime Value;
};
TDay Day(TDateTime day) {
    return TDay{day};
}

// One table file being filled: the catalogue's definition and the engine's bulk writer, which
// takes the row value by value in the form it stores, committed by Finish.
class TDemoTable {
public:
    TDemoTable(const fs::path& root, const fs::path& folder, std::string_view name,
               TDemoSummary& summary)
        : FTable(CatalogTable(name)),
          FRelative(fs::relative(folder, root) / (FTable.Name + ".dat")),
          FSummary(summary) {
        // The file must exist before the writer opens it. FTable is a reference and FIndex keeps
        // views of its field names, so the catalogue entry has to outlive this object. FRelative
        // is built from FTable.Name in the initialiser list, which works because FTable is
        // declared first.
        fs::path file = folder / (FTable.Name + ".dat");
        CreateTableFile(file, FTable.Def);
        FWriter = std::make_unique<TTableFileWriter>(file, kDemoTableCacheKiB);
        for (size_t i = 0; i < FTable.Def.Fields.size(); ++i)
            FIndex.emplace(FTable.Def.Fields[i].Name, static_cast<int>(i));
    }
    TDemoTable(const TDemoTable&) = delete;
    TDemoTable& operator=(const TDemoTable&) = delete;

    // The values of the row being built, converted as a Variant of the value's type would be.
    // Field names are text literals (see FieldIndex).
    void Set(const char* field, bool value) { FWriter->SetBoolean(FieldIndex(field), value); }
    void Set(const char* field, int value) { FWriter->SetInteger(FieldIndex(field), value); }
    void Set(const char* field, int64_t value) { FWriter->SetInteger(FieldIndex(field), value); }
    void Set(const char* field, double value) { FWriter->SetDouble(FieldIndex(field), value); }
    void Set(const char* field, std::string_view value) {
        FWriter->SetText(FieldIndex(field), value);
    }
    // A text literal is text, not a Boolean.
    void Set(const char* field, const char* value) { FWriter->SetText(FieldIndex(field), value); }
    void Set(const char* field, TDay value) { FWriter->SetDate(FieldIndex(field), value.Value); }
    // Writes the row and starts an empty one.
    void Put() {
        FWriter->AddRow();
        ++FRows;
        // Makes the next row's first Set start at the front of the remembered field order.
        FCall = 0;
    }
    // Must be called once, after the last Put. It commits the rows and adds the table to the
    // summary; the writer is gone afterwards, so a later Set or Put would go through a null
    // pointer.
    void Finish() {
        FWriter->Commit();
        FWriter.reset();
        FSummary.Tables.push_back({FRelative, FRows});
    }
    int64_t Rows() const { return FRows; }

private:
    const TCatalogTable& FTable;
    fs::path FRelative;
    TDemoSummary& FSummary;
    std::unique_ptr<TTableFileWriter> FWriter;
    std::unordered_map<std::string_view, int> FIndex;
    int64_t FRows = 0;
    // Rows set their fields in the same order again and again: the next Set of a row names,
    // as a rule, the field after the one just set in the order of the rows before. FOrder is
    // that order (every field in the order first set), FPosition each field's place in it;
    // after a field out of order the next one is looked for after that field's place. The
    // names are text literals, which live as long as the program and are not changed: a name
    // given at the same place as before by the same literal is found by its address alone.
    std::vector<int> FOrder;
    std::vector<const char*> FOrderName;  // the literal that last named the field at each place
    std::vector<int> FPosition;
    size_t FCall = 0;

    // In the first row each name goes through the hash map and is appended to FOrder. In later
    // rows FCall points at the expected field and a pointer comparison suffices. If a row leaves
    // out an optional field such as Uhrazeno, the next name misses, is found in the map, and FCall
    // resumes just after its place, so the fast path is back at the following Set.
    int FieldIndex(const char* field) {
        // Equal addresses mean equal names only because callers pass literals. A reused buffer
        // holding another name would silently return the old field.
        if (FCall < FOrder.size() && FOrderName[FCall] == field) return FOrder[FCall++];
        auto it = FIndex.find(std::string_view(field));
        if (it == FIndex.end())
            throw Exception("Pole '" + std::string(field) + "' v tabulce " + FTable.Name + " není");
        const int index = it->second;
        if (FPosition.empty()) FPosition.assign(FTable.Def.Fields.size(), -1);
        if (FPosition[size_t(index)] < 0) {
            FPosition[size_t(index)] = static_cast<int>(FOrder.size());
            FOrder.push_back(index);
            FOrderName.push_back(field);
        }
        const size_t position = size_t(FPosition[size_t(index)]);
        FOrderName[position] = field;
        FCall = position + 1;
        return index;
    }
};

// Also finishes the table, so the caller must pass all rows in one call.
void WriteConfig(TDemoTable& table,
                 std::initializer_list<std::tuple<const char*, const char*, std::string>> rows) {
    for (const auto& [section, variable, value] : rows) {
        table.Set("Section1", section);
        table.Set("Variable", variable);
        table.Set("Value", value);
        table.Put();
    }
    table.Finish();
}

// ---- the agenda and its years ----

struct TCompany {
    std::string Key, Name, Ico, Street, Town, Psc, Phone, Email, Account;
};

// One issued invoice (or credit note) as the generator builds it.
struct TItem {
    const TItemKind* Kind;
    int64_t Quantity100;  // hundredths of a unit
    int64_t Price;        // haléř per unit
    int64_t Discount;     // haléř off the line
    // The sign is applied after rounding, so a credited line is the exact negative of the invoiced
    // one. For 1.5 units at 450.33 the product is 150 * 45033 = 6754950; adding 50 and dividing by
    // 100 gives 67550 haléř.
    int Sign = 1;         // -1 on a credit note: price and discount negated
    // The line's price without VAT in haléř, rounded half away from zero.
    int64_t Base() const { return Sign * ((Quantity100 * Price + 50) / 100 - Discount); }
};

// Total, Base and Vat are negative on a credit note. Copies share the customer record and the item
// kinds through pointers, which stay valid while the agenda is being written.
struct TDocument {
    int Cislo = 0;
    int Number = 0;  // within its series
    std::string Doklad, VarSymbol, Popis;
    bool CreditNote = false;
    TDateTime Date = 0;
    const TCustomer* Customer = nullptr;
    std::vector<TItem> Items;
    // Indexed by VAT level. Sum fills levels 0 to 2; the rest stay zero and are still written,
    // since the table has columns for them too.
    int64_t Base[7] = {}, Vat[7] = {};
    int64_t Rounding = 0, Total = 0;
    bool Foreign = false;
    // What is still open. On an unpaid full credit note it is positive although Total is negative;
    // below zero on an invoice it means an overpayment.
    int64_t Remaining = 0;
    TDateTime Paid = 0;  // Uhrazeno
    std::string PaidBy;  // UDoklad
};

// Payment states of an invoice, drawn per mille; the last three only in the showcase: a payment
// row whose bank movement is gone, a refund booked against an invoice, and a payment row of the
// other year's document that bears the same internal number.
enum class TPayment {
    Unpaid,
    Bank,
    Cash,
    Partly,
    Overpaid,
    Short,
    SplitTwice,
    PaidTwice,
    MovementGone,
    WrongWay,
    OtherYear
};

// What is wrong with a payment row that PutMovement writes (see the last three TPayment).
enum class TRowFault { None, MovementGone, WrongWay, OtherYear };

// The limits are cumulative: of 1000 draws about 150 are unpaid, 500 paid by bank, 110 in cash, 80
// partly, 40 overpaid, 50 short, 40 in two parts and 30 twice. Changing one limit alters two
// neighbouring shares.
TPayment DrawPayment(TRandom& random) {
    int r = random.Below(1000);
    if (r < 150) return TPayment::Unpaid;
    if (r < 650) return TPayment::Bank;
    if (r < 760) return TPayment::Cash;
    if (r < 840) return TPayment::Partly;
    if (r < 880) return TPayment::Overpaid;
    if (r < 930) return TPayment::Short;
    if (r < 970) return TPayment::SplitTwice;
    return TPayment::PaidTwice;
}

struct TSeries {
    std::string Rada, Nazev;
    bool Nuly = true;
    int PocetMist = 5;
    bool VF = false, PF = false, ID = false, BV = false, PD = false;
    int Next = 1;                        // the counter
    std::vector<int> Freed, Barred;      // VolneCis rows
    std::string Prefix(int year) const;  // Rada with its placeholders filled
    // With Nuly the number is padded: "FVrrrr", 2024 and 7 at five places give "FV202400007".
    // Without it "ZFrr" and 7 give "ZF247".
    std::string Text(int year, int number) const {
        return Prefix(year) + (Nuly ? Digits(number, PocetMist) : std::to_string(number));
    }
    // The next number, passing over freed and barred ones (the generator leaves freed numbers
    // as gaps, as if their documents had been deleted).
    int Take() {
        // With Freed {3, 7} successive calls return 1, 2, 4, 5, 6, 8. Both lists are searched
        // again after each step, so neighbouring gaps are passed in one call.
        while (std::find(Freed.begin(), Freed.end(), Next) != Freed.end() ||
               std::find(Barred.begin(), Barred.end(), Next) != Barred.end())
            ++Next;
        return Next++;
    }
};

std::string TSeries::Prefix(int year) const {
    std::string yyyy = std::to_string(year);
    std::string out = Rada;
    auto replaceAll = [&out](const std::string& from, const std::string& to) {
        for (size_t at = out.find(from); at != std::string::npos;
             at = out.find(from, at + to.size()))
            out.replace(at, from.size(), to);
    };
    // The longest placeholder goes first, or "r" would consume "rrrr" piece by piece. For 2024
    // "DBrrrr" becomes "DB2024", "ZFrr" becomes "ZF24" and "Dobr", whose final letter is a
    // placeholder as well, becomes "Dob4". The year is taken to have four digits.
    replaceAll("rrrr", yyyy);
    replaceAll("rr", yyyy.substr(2));
    replaceAll("r", yyyy.substr(3));
    return out;
}

// An invoice of the first year whose credit note the second year issues.
struct TCarriedInvoice {
    TDocument Invoice;
    std::string YearKey;
};

struct TYearPlan {
    // Names the year's folder and is stored in the year columns of payments and links. It may be
    // short, as "24" for 2024, while Year is the calendar year used for dates and document
    // numbers.
    std::string Key;
    int Year = 0;
    int Invoices = 0;
};

class TAgendaWriter {
public:
    // Stores root and company by value but keeps references to the options and the summary and a
    // pointer to the items, so those must outlive the writer.
    TAgendaWriter(const fs::path& root, const TCompany& company, const TItemKind* items,
                  int itemCount, uint64_t seed, const TDemoOptions& options, TDemoSummary& summary)
        : FRoot(root),
          FCompany(company),
          FItems(items),
          FItemCount(itemCount),
          FRandom(seed),
          FOptions(options),
          FSummary(summary) {}

    void Write(const std::vector<TYearPlan>& years, bool links);

private:
    fs::path FRoot;
    TCompany FCompany;
    const TItemKind* FItems;
    int FItemCount;
    TRandom FRandom;
    const TDemoOptions& FOptions;
    TDemoSummary& FSummary;
    std::vector<TCustomer> FCustomers;
    std::unique_ptr<TDemoTable> FRelLinks;
    int FNextLinkId = 1;
    std::vector<TCarriedInvoice> FCarried;

    void WriteAgendaTables(const fs::path& folder);
    void WriteYear(const fs::path& folder, const TYearPlan& year, bool lastYear);
    void Progress(const std::string& line) {
        if (FOptions.Progress) FOptions.Progress(line);
    }
    friend class TYearWriter;
};

// The first invoices of a year of at least this many show every case in turn, so that a small
// tree holds them all; the rest is drawn. Special codes per mille: 0-2 deleted and issued
// again under the same number, 3-4 deleted, 5-9 cancelled, 10-14 without a variable symbol,
// 15-17 with a symbol that is no number, 18-29 credited and settled by an internal document,
// 30-32 credited and refunded, 33-59 credited and open, 60-62 credited next year, 63-74 a
// price correction by a credit note, 75 and up an ordinary invoice with its payment state.
struct TShowcase {
    // Uses the ranges listed above. The payment counts only where Write passes it on to Pay, so
    // for a credited or cancelled entry it has no effect.
    int Special;
    TPayment Payment;
    bool Foreign;
};
constexpr int kOrdinary = 999, kCarried = 61;
// Used only when the year has at least as many invoices as there are entries, 25 now. The position
// in the list is the invoice's position in the year. A credit note across years is not listed,
// since it depends on being near the year's end; Write arranges that case itself.
const TShowcase kShowcase[] = {{kOrdinary, TPayment::Bank, false},
                               {40, TPayment::Unpaid, false},
                               {20, TPayment::Unpaid, false},
                               {kOrdinary, TPayment::Partly, false},
                               {kOrdinary, TPayment::Overpaid, false},
                               {kOrdinary, TPayment::Short, false},
                               {kOrdinary, TPayment::PaidTwice, false},
                               {kOrdinary, TPayment::Unpaid, false},
                               {kOrdinary, TPayment::Cash, false},
                               {kOrdinary, TPayment::SplitTwice, false},
                               {64, TPayment::Unpaid, false},
                               {1, TPayment::Bank, false},
                               {4, TPayment::Unpaid, false},
                               {6, TPayment::Unpaid, false},
                               {12, TPayment::Bank, false},
                               {16, TPayment::Unpaid, false},
                               {31, TPayment::Unpaid, false},
                               {68, TPayment::Unpaid, false},
                               {70, TPayment::Unpaid, false},
                               {kOrdinary, TPayment::Bank, true},
                               {45, TPayment::Unpaid, false},
                               {kOrdinary, TPayment::Unpaid, false},
                               {kOrdinary, TPayment::MovementGone, false},
                               {kOrdinary, TPayment::WrongWay, false},
                               {kOrdinary, TPayment::OtherYear, false}};

// Writes one accounting year: all year tables at once, document by document.
class TYearWriter {
public:
    TYearWriter(TAgendaWriter& agenda, const fs::path& folder, const TYearPlan& plan,
                bool lastYear);
    void Write();

private:
    TAgendaWriter& A;
    TRandom& R;
    TYearPlan FPlan;
    bool FLastYear;
    TDemoTable FFaktury, FPolozky, FUhrady, FBanka, FPokladna, FIntDokl, FDenik;
    fs::path FFolder;
    std::vector<TSeries> FSeries;
    // These point into FSeries, so that vector must not change its size once MakeSeries has set
    // them.
    TSeries *FFV, *FDB, *FID, *FBV, *FPP;
    // Each year counts from 1 again, so an internal number identifies a document only together
    // with its year; hence the year columns in payments and links.
    int FNextCislo = 1, FNextBank = 1, FNextCash = 1, FNextInternal = 1, FNextJournal = 1;

    TDateTime YearStart() const { return EncodeDate(FPlan.Year, 1, 1); }
    TDateTime YearEnd() const { return EncodeDate(FPlan.Year, 12, 31); }
    // Keeps payment and credit-note dates inside the accounting year: an invoice of 20 December
    // paid 30 days later is booked on 31 December.
    TDateTime Clamp(TDateTime day) const { return std::min(day, YearEnd()); }
    std::string VarSymbolOf(int number) const {
        return Digits(FPlan.Year % 100, 2) + Digits(number, FFV->PocetMist);
    }

    void MakeSeries(int invoices);
    TDocument NewInvoice(TDateTime date, bool takeNumber = true);
    void Sum(TDocument& doc);
    TDocument CreditNoteOf(const TDocument& invoice, TDateTime date, bool correction);
    void PutDocument(const TDocument& doc, bool deleted, int storno, bool corrected,
                     const std::string& parSymbol, const std::string& order);
    void PutItems(const TDocument& doc);
    void PutJournal(const TDocument& doc, bool deleted);
    void Pay(TDocument& doc, TPayment payment);
    void PutMovement(const TDocument& doc, bool bank, int64_t amount, TDateTime date, int order,
                     TRowFault fault = TRowFault::None);
    void Settle(TDocument& invoice, TDocument& credit, const std::string& creditYear);
    void Link(const std::string& srcYear, int srcId, const std::string& dstYear, int dstId);
    void WriteStatic();
    void BankFees();
};

TYearWriter::TYearWriter(TAgendaWriter& agenda, const fs::path& folder, const TYearPlan& plan,
                         bool lastYear)
    : A(agenda),
      R(agenda.FRandom),
      FPlan(plan),
      FLastYear(lastYear),
      FFaktury(agenda.FRoot, folder, "VFaktury", agenda.FSummary),
      FPolozky(agenda.FRoot, folder, "VFaktPol", agenda.FSummary),
      FUhrady(agenda.FRoot, folder, "Uhrady", agenda.FSummary),
      FBanka(agenda.FRoot, folder, "BankKnih", agenda.FSummary),
      FPokladna(agenda.FRoot, folder, "PoklKnih", agenda.FSummary),
      FIntDokl(agenda.FRoot, folder, "IntDokl", agenda.FSummary),
      FDenik(agenda.FRoot, folder, "UcDenik", agenda.FSummary),
      FFolder(folder) {
    MakeSeries(plan.Invoices);
}

void TYearWriter::MakeSeries(int invoices) {
    // Five places, more when the year needs them. The allowance of 10 covers the numbers Take
    // passes over: 99995 invoices give 100005 and so six places, although the count itself has
    // five.
    int width = std::max(5, static_cast<int>(std::to_string(invoices + 10).size()));
    // flags: which documents a series numbers (V issued invoices, P received, I internal,
    // B bank statements, D cash receipts)
    auto series = [](const char* rada, const char* nazev, bool nuly, int digits, char flag) {
        TSeries s;
        s.Rada = rada;
        s.Nazev = nazev;
        s.Nuly = nuly;
        s.PocetMist = digits;
        s.VF = flag == 'V';
        s.PF = flag == 'P';
        s.ID = flag == 'I';
        s.BV = flag == 'B';
        s.PD = flag == 'D';
        return s;
    };
    FSeries = {series("FVrrrr", "Faktury vydané", true, width, 'V'),
               series("DBrrrr", "Dobropisy vydaných faktur", true, 5, 'V'),
               series("ZFrr", "Zálohové faktury", false, 4, 'V'),
               series("Dobr", "Dobropisy (starý formát)", false, 3, 'V'),
               series("PFrrrr", "Faktury přijaté", true, width, 'P'),
               series("IDrrrr", "Interní doklady", true, 5, 'I'),
               series("BVrrrr", "Bankovní výpisy", true, 5, 'B'),
               series("PPrrrr", "Pokladní příjmy", true, 5, 'D')};
    // The order in the list above is fixed by these positions; inserting a series means changing
    // them and the indexes used below.
    FFV = &FSeries[0];
    FDB = &FSeries[1];
    FID = &FSeries[5];
    FBV = &FSeries[6];
    FPP = &FSeries[7];
    // Numbers freed by deleted documents that the series offers again first.
    if (invoices >= 8) FFV->Freed = {3, 7};
    FID->Freed = {2};
    FSeries[3].Freed = {5, 9};
    // This series issues nothing here. Starting at 12 puts its freed numbers 5 and 9 behind the
    // counter, which is what WriteStatic requires before it lists them.
    FSeries[3].Next = 12;
    FSeries[2].Next = 1 + R.Below(20);
}

// With takeNumber false the caller must fill in Number, Doklad and VarSymbol, as the reissue of a
// deleted invoice does. The internal number Cislo is used up in both cases, so each row has its
// own.
TDocument TYearWriter::NewInvoice(TDateTime date, bool takeNumber) {
    TDocument doc;
    doc.Cislo = FNextCislo++;
    if (takeNumber) {
        doc.Number = FFV->Take();
        doc.Doklad = FFV->Text(FPlan.Year, doc.Number);
        doc.VarSymbol = VarSymbolOf(doc.Number);
    }
    doc.Date = date;
    doc.Customer = &A.FCustomers[R.Below(static_cast<int>(A.FCustomers.size()))];
    int count = 1 + R.Below(3) + (R.Chance(300) ? R.Below(4) : 0);
    for (int i = 0; i < count; ++i) {
        const TItemKind& kind = A.FItems[R.Below(A.FItemCount)];
        TItem item{&kind, 100 * R.Between(1, kind.MaxQuantity),
                   100 * static_cast<int64_t>(R.Between(kind.PriceLow, kind.PriceHigh)), 0};
        if (kind.MaxQuantity > 1 && R.Chance(150)) item.Quantity100 += 50;  // half units
        if (R.Chance(100)) item.Price += R.Below(100);
        // Computed after the quantity and price are final. 2.5 units at 450.00 give 250 * 45000 /
        // 100 / 20 = 5625 haléř, 5 % rounded down; PutItems writes the percentage whenever this
        // amount is not zero.
        if (R.Chance(80)) item.Discount = item.Quantity100 * item.Price / 100 / 20;  // 5 %
        doc.Items.push_back(item);
    }
    doc.Popis = count == 1
                    ? std::string(doc.Items[0].Kind->Popis)
                    : "Fakturujeme Vám dle objednávky: " + std::string(doc.Items[0].Kind->Popis) +
                          " a další";
    doc.Popis = doc.Popis.substr(0, 100);
    Sum(doc);
    return doc;
}

// VAT per rate: 12 % is level 1 (reduced), 21 % level 2 (standard), 0 % the zero-rate base.
void TYearWriter::Sum(TDocument& doc) {
    // The arrays are cleared first so that the method can run again on the same document. It also
    // resets Remaining to the full total, so it has to run before any payment.
    std::fill(std::begin(doc.Base), std::end(doc.Base), 0);
    std::fill(std::begin(doc.Vat), std::end(doc.Vat), 0);
    for (const TItem& item : doc.Items) {
        int level = item.Kind->Rate == 21 ? 2 : item.Kind->Rate == 12 ? 1 : 0;
        doc.Base[level] += item.Base();
    }
    auto vat = [](int64_t base, int rate) {
        int64_t v = base * rate;
        // Away from zero on both sides, so that a credit note's tax mirrors the invoice's: 21 % of
        // 50 is 10.5 and gives 11, of -50 gives -11. Adding 50 to the negative value as well would
        // give -10.
        return (v >= 0 ? v + 50 : v - 50) / 100;  // haléř, half away from zero
    };
    doc.Vat[1] = vat(doc.Base[1], 12);
    doc.Vat[2] = vat(doc.Base[2], 21);
    doc.Total = doc.Base[0] + doc.Base[1] + doc.Base[2] + doc.Vat[1] + doc.Vat[2];
    doc.Remaining = doc.Total;
}

// Two kinds. A full credit note takes over the invoice's lines with the sign turned, a correction
// has a single line of its own. Either takes a number from the FDB series and uses its own
// document number as the variable symbol; the reference back is the parSymbol given to
// PutDocument.
TDocument TYearWriter::CreditNoteOf(const TDocument& invoice, TDateTime date, bool correction) {
    TDocument doc;
    doc.Cislo = FNextCislo++;
    doc.CreditNote = true;
    doc.Number = FDB->Take();
    doc.Doklad = FDB->Text(FPlan.Year, doc.Number);
    doc.VarSymbol = doc.Doklad;
    doc.Date = date;
    doc.Customer = invoice.Customer;
    doc.Foreign = invoice.Foreign;
    if (correction) {
        // A price correction: one discount line of a part of the invoice.
        TItem item = invoice.Items[0];
        item.Quantity100 = 100;
        // A tenth of the unit price cut to whole crowns, at least 100 crowns: 285050 gives 28505,
        // then 28500; 45050 would give 4500 and is raised to 10000.
        item.Price = std::max<int64_t>(10000, invoice.Items[0].Price / 10 / 100 * 100);
        item.Discount = 0;
        item.Sign = -1;
        doc.Items = {item};
        doc.Popis = "Sleva z ceny dle reklamace k faktuře " + invoice.Doklad;
    } else {
        doc.Items = invoice.Items;
        for (TItem& item : doc.Items) item.Sign = -1;
        doc.Popis = "Dobropis k faktuře " + invoice.Doklad;
    }
    Sum(doc);
    // An unpaid credit note carries its remaining amount with the opposite sign.
    doc.Remaining = -doc.Total;
    return doc;
}

// Writes the document as it stands now, together with its lines and journal rows, so payments and
// settlements have to be applied first: Paid, PaidBy, Remaining, Rounding and, for cash, Base and
// Total depend on them.
void TYearWriter::PutDocument(const TDocument& doc, bool deleted, int storno, bool corrected,
                              const std::string& parSymbol, const std::string& order) {
    TDemoTable& t = FFaktury;
    const TCustomer& c = *doc.Customer;
    t.Set("Cislo", doc.Cislo);
    t.Set("Doklad", doc.Doklad);
    t.Set("Rada", doc.CreditNote ? FDB->Rada : FFV->Rada);
    t.Set("CisRada", doc.Number);
    t.Set("Popis", doc.Popis);
    t.Set("VarSymbol", doc.VarSymbol);
    t.Set("ParSymbol", parSymbol);
    t.Set("KonstSym", "0308");
    t.Set("CObjednavk", order);
    t.Set("Vystaveno", Day(doc.Date));
    t.Set("DatUcPr", Day(doc.Date));
    t.Set("PlnenoDPH", Day(doc.Date));
    t.Set("Splatno", Day(doc.Date + 14));
    t.Set("Doruceno", Day(doc.Date + 2));
    if (doc.Paid != 0) t.Set("Uhrazeno", Day(doc.Paid));
    t.Set("DatVyst", Day(doc.Date));
    t.Set("CasVyst", Day(EncodeTime(R.Between(7, 17), R.Below(60), R.Below(60), 0)));
    t.Set("O_NazevOb", c.Name);
    t.Set("O_Jmeno", c.Contact);
    t.Set("O_Ulice", c.Street);
    t.Set("O_PSC", c.Psc);
    t.Set("O_Misto", c.Town);
    t.Set("O_Stat", doc.Foreign ? "Slovensko" : "Česká republika");
    t.Set("O_ICO", c.Ico);
    t.Set("O_DIC", c.Dic);
    t.Set("O_Tel", c.Phone);
    t.Set("O_Email", c.Email);
    t.Set("ZpusobUhr", "příkazem");
    t.Set("PredKontac", doc.CreditNote ? "DBSluzby" : doc.Foreign ? "FVZahr" : "FVSluzby");
    t.Set("Cleneni", doc.Foreign ? "19Ř20" : "19Ř01,02");
    t.Set("Stredisko", "BRNO");
    t.Set("Zakazka", "Z" + std::to_string(FPlan.Year) + "-" + Digits(1 + doc.Cislo % 40, 3));
    t.Set("Cinnost", "STAV");
    if (doc.Foreign) {
        t.Set("Mena", "EUR");
        t.Set("Kurs", 25.16);
        t.Set("MnozKurs", 1);
        // Total stays in haléř even for a foreign customer. Multiplying by 100 and dividing by
        // 2516 applies the rate 25.16 in integers: 251600 haléř give 10000 cents, thus 100.00. A
        // new rate has to be changed here, in Kurs and in PutMovement.
        t.Set("CelkemCM", Kc(doc.Total * 100 / 2516));
    } else {
        t.Set("Kurs", 1.0);
        t.Set("MnozKurs", 1);
    }
    t.Set("SazbaDPH1", "12");
    t.Set("SazbaDPH2", "21");
    // Fixed arrays rather than names put together in the loop: FieldIndex keeps the pointers it is
    // given and compares addresses.
    static const char* const kZaklad[] = {"Zaklad_0", "Zaklad_1", "Zaklad_2", "Zaklad_3",
                                          "Zaklad_4", "Zaklad_5", "Zaklad_6"};
    // Level 0 has no tax column; the empty entry only keeps index and level equal, and the loop
    // over this array starts at 1.
    static const char* const kDph[] = {"", "DPH_1", "DPH_2", "DPH_3", "DPH_4", "DPH_5", "DPH_6"};
    for (int n = 0; n <= 6; ++n) t.Set(kZaklad[n], Kc(doc.Base[n]));
    for (int n = 1; n <= 6; ++n) t.Set(kDph[n], Kc(doc.Vat[n]));
    t.Set("Zaokrouhl", Kc(doc.Rounding));
    t.Set("KUhradeSDP", Kc(doc.Total));
    t.Set("SumZaloha", Kc(0));
    t.Set("SumZalohaC", Kc(0));
    t.Set("Proplatit", Kc(doc.Remaining));
    t.Set("PriUhrZbyv", Kc(doc.Remaining));
    t.Set("UDoklad", doc.PaidBy);
    t.Set("Dobropis", doc.CreditNote);
    t.Set("KorekceCen", corrected);
    t.Set("Storno", storno);
    t.Set("FlagDel", deleted);
    t.Set("Vystavil", "Ing. Petra Nováková");
    if (R.Chance(50)) t.Set("Poznamka", "Dodávka převzata bez výhrad.\r\nZáruka 24 měsíců.");
    t.Put();
    PutItems(doc);
    PutJournal(doc, deleted);
}

void TYearWriter::PutItems(const TDocument& doc) {
    int position = 1;
    for (const TItem& item : doc.Items) {
        TDemoTable& t = FPolozky;
        int64_t sign = item.Sign;
        t.Set("Cislo", doc.Cislo);
        t.Set("CisloPoloz", position++);
        t.Set("Popis", item.Kind->Popis);
        t.Set("Zkratka", item.Kind->Zkratka);
        // The quantity stays positive on a credit note; the sign sits on price and discount alone,
        // so that the line is not negated twice.
        t.Set("Mnozstvi", static_cast<double>(item.Quantity100) / 100.0);
        t.Set("MJ", item.Kind->MJ);
        // Credit-note lines carry the negative price, as the credit-note issuing writes them.
        t.Set("Cena", Kc(item.Price * sign));
        t.Set("Sleva", item.Discount != 0 ? 5.0 : 0.0);
        t.Set("SlevaZakl", Kc(item.Discount * sign));
        t.Set("SazbaDPH", static_cast<double>(item.Kind->Rate));
        t.Set("TypCeny", 0);
        t.Set("PredKontac", doc.CreditNote ? "DBSluzby" : "FVSluzby");
        t.Set("Stredisko", "BRNO");
        // MJ is a plain pointer; the string_view makes this a comparison of text rather than of
        // addresses.
        t.Set("Sklad", item.Kind->MJ == std::string_view("ks") ? 1 : 0);
        t.Put();
    }
}

// Books up to three rows per document: the bases together, then the VAT of each rate. An amount of
// zero writes no row and uses up no journal number. Credit notes keep the same accounts and come
// out with negative amounts; a deleted document keeps its rows with the Del mark.
void TYearWriter::PutJournal(const TDocument& doc, bool deleted) {
    auto row = [&](const char* md, const char* d, int64_t amount, const std::string& text) {
        if (amount == 0) return;
        TDemoTable& t = FDenik;
        t.Set("Cislo", FNextJournal++);
        t.Set("Doklad", doc.Doklad);
        t.Set("Datum", Day(doc.Date));
        t.Set("TypDokl", "FV");
        t.Set("Popis", text.substr(0, 100));
        t.Set("UcetMD", md);
        t.Set("UcetD", d);
        t.Set("Castka", Kc(amount));
        t.Set("Stredisko", "BRNO");
        t.Set("Del", deleted);
        t.Put();
    };
    // For a cash invoice the rounding is already in Base[0], so the three rows add up to the
    // rounded total.
    row("311000", "602000", doc.Base[0] + doc.Base[1] + doc.Base[2], doc.Popis);
    row("311000", "343012", doc.Vat[1], "DPH snížená sazba " + doc.Doklad);
    row("311000", "343021", doc.Vat[2], "DPH základní sazba " + doc.Doklad);
}

// Writes the payment row, then the movement in the bank or cash book, then its journal row. The
// payment and the movement are tied by cislo, the movement and the journal row by the printed
// number. Amounts arrive positive, and the direction is carried by flags and accounts.
void TYearWriter::PutMovement(const TDocument& doc, bool bank, int64_t amount, TDateTime date,
                              int order, TRowFault fault) {
    // A credit note is refunded; a wrong-way row books a refund against an invoice.
    bool outgoing = doc.CreditNote != (fault == TRowFault::WrongWay);
    // Bank and cash count separately, so the same number can occur in both books; TypeUDokl tells
    // them apart. The number is also used up when the movement is left out below, which leaves a
    // gap in the book.
    int cislo = bank ? FNextBank++ : FNextCash++;
    TSeries& series = bank ? *FBV : *FPP;
    std::string number = series.Text(FPlan.Year, series.Take());
    TDemoTable& u = FUhrady;
    u.Set("TypeHDokl", "FV");
    u.Set("CisloHDokl", doc.Cislo);
    // The paid document's year. For OtherYear the row names the calendar year before but keeps
    // this invoice's Cislo, so it does not count as a payment of this invoice.
    u.Set("HRok", fault == TRowFault::OtherYear ? std::to_string(FPlan.Year - 1) : FPlan.Key);
    u.Set("Poradi", order);
    u.Set("Prijem", !outgoing);
    u.Set("TypeUDokl", bank ? "B" : "P");
    u.Set("CisloUDokl", cislo);
    u.Set("URok", FPlan.Key);
    const char* currency = doc.Foreign ? "EUR" : "Kč";
    u.Set("MenaVystav", currency);
    u.Set("MenaUhrady", currency);
    u.Set("KursDV", doc.Foreign ? 25.16 : 1.0);
    u.Set("PocetDV", 1);
    u.Set("KursDU", doc.Foreign ? 25.16 : 1.0);
    u.Set("PocetDU", 1);
    u.Set("Castka", Kc(amount));
    u.Set("CastkaVMU", Kc(doc.Foreign ? amount * 100 / 2516 : amount));
    u.Set("Valuty", Kc(doc.Foreign ? amount * 100 / 2516 : amount));
    u.Put();

    if (fault == TRowFault::MovementGone) return;  // deleted since, with its journal row

    TDemoTable& book = bank ? FBanka : FPokladna;
    book.Set("Cislo", cislo);
    book.Set("Doklad", number);
    book.Set("DatUcPr", Day(date));
    book.Set("Vystaveno", Day(date));
    book.Set("Vydej", outgoing);
    book.Set("Celkem", Kc(amount));
    book.Set("Mena", doc.Foreign ? "EUR" : "");
    book.Set("Popis", (outgoing ? "Vrácení dle dobropisu " : "Úhrada faktury ") + doc.Doklad);
    book.Set("VarSymbol", doc.VarSymbol);
    book.Set("KonstSym", "0308");
    book.Set(bank ? "BankUcet" : "Pokladna", bank ? "KB" : "HLP");
    book.Set("NazevOb", doc.Customer->Name);
    book.Set("PredKontac", bank ? "BVUhrada" : "PPUhrada");
    book.Set("Stredisko", "BRNO");
    book.Put();

    TDemoTable& j = FDenik;
    j.Set("Cislo", FNextJournal++);
    j.Set("Doklad", number);
    j.Set("Datum", Day(date));
    j.Set("TypDokl", bank ? "BV" : "PP");
    j.Set("Popis", "Úhrada " + doc.Doklad);
    // An incoming payment debits bank or cash and credits 311000; a refund swaps the two sides.
    j.Set("UcetMD", outgoing ? "311000" : bank ? "221000" : "211000");
    j.Set("UcetD", outgoing ? (bank ? "221000" : "211000") : "311000");
    j.Set("Castka", Kc(amount));
    j.Set("Stredisko", "BRNO");
    j.Put();
}

// Payments of a document by bank or cash movements; sets its remaining amount and date paid.
void TYearWriter::Pay(TDocument& doc, TPayment payment) {
    int64_t total = doc.CreditNote ? -doc.Total : doc.Total;  // what flows, as a positive amount
    TDateTime date = Clamp(doc.Date + R.Between(0, 30));
    // Must be called with the sum of all movements. For an invoice of 1000 a payment of 400 leaves
    // 600 and no date; 1005 leaves -5 and sets the date. It captures total by reference, so the
    // cash branch can adjust total first.
    auto paid = [&](int64_t amount) {
        doc.Remaining = doc.CreditNote ? -(total - amount) : total - amount;
        if (amount >= total) doc.Paid = date;
    };
    switch (payment) {
        case TPayment::Unpaid:
            return;
        case TPayment::Bank:
            PutMovement(doc, true, total, date, 1);
            return paid(total);
        case TPayment::Cash: {
            // Cash invoices are rounded to whole crowns into the zero-rate base.
            int64_t rounded = (doc.Total + 50) / 100 * 100;
            // A total of 12345 becomes 12300 with a rounding of -45. Base[0] takes the difference
            // so that bases and VAT still add up to Total.
            doc.Rounding = rounded - doc.Total;
            doc.Base[0] += doc.Rounding;
            doc.Total = rounded;
            total = rounded;
            PutMovement(doc, false, total, date, 1);
            return paid(total);
        }
        case TPayment::Partly: {
            int64_t part = total * R.Between(20, 80) / 100;
            PutMovement(doc, true, part, date, 1);
            return paid(part);
        }
        case TPayment::Overpaid: {
            int64_t more = total + R.Between(1, 9);
            PutMovement(doc, true, more, date, 1);
            doc.Paid = date;
            return paid(more);
        }
        case TPayment::Short: {
            // Between 1 and 49 haléř are missing, so the invoice stays open with that rest and
            // gets no payment date.
            int64_t less = total - R.Between(1, 49);
            PutMovement(doc, true, less, date, 1);
            return paid(less);
        }
        case TPayment::SplitTwice: {
            // The second movement pays total - first, not another half, so an odd total loses
            // nothing: 12345 is split into 6172 and 6173. The second goes by bank or cash with
            // equal chance.
            int64_t first = total / 2;
            PutMovement(doc, true, first, date, 1);
            PutMovement(doc, R.Chance(500), total - first, Clamp(date + 5), 2);
            return paid(total);
        }
        case TPayment::PaidTwice: {
            PutMovement(doc, true, total, date, 1);
            PutMovement(doc, true, total, Clamp(date + 3), 2);
            return paid(2 * total);
        }
        case TPayment::MovementGone:
            PutMovement(doc, true, total, date, 1, TRowFault::MovementGone);
            return paid(total);
        case TPayment::WrongWay:  // stays open
            return PutMovement(doc, true, total, date, 1, TRowFault::WrongWay);
        case TPayment::OtherYear:  // stays open
            return PutMovement(doc, true, total, date, 1, TRowFault::OtherYear);
    }
}

void TYearWriter::Link(const std::string& srcYear, int srcId, const std::string& dstYear,
                       int dstId) {
    // Callers give the invoice as source and the credit note as destination, each with the key of
    // the year it lies in. Without a link table the call does nothing.
    if (!A.FRelLinks) return;
    TDemoTable& t = *A.FRelLinks;
    t.Set("ID", A.FNextLinkId++);
    t.Set("RelType", "DB");
    t.Set("SubRelType", "");
    t.Set("SrcYear", srcYear);
    t.Set("SrcType", "FV");
    t.Set("SrcID", srcId);
    t.Set("DstYear", dstYear);
    t.Set("DstType", "FV");
    t.Set("DstID", dstId);
    t.Put();
}

// A mutual offset already made: an internal document and two payment rows by it.
void TYearWriter::Settle(TDocument& invoice, TDocument& credit, const std::string& creditYear) {
    // Runs before the two documents are written, since it sets their PaidBy, Paid and Remaining.
    // The settlement bears the credit note's date.
    int cislo = FNextInternal++;
    int number = FID->Take();
    std::string doklad = FID->Text(FPlan.Year, number);
    TDateTime date = credit.Date;
    TDemoTable& t = FIntDokl;
    t.Set("Cislo", cislo);
    t.Set("Doklad", doklad);
    t.Set("DRada", FID->Rada);
    t.Set("DCislo", number);
    t.Set("TypDokl", "ZAP");
    t.Set("Popis", "Zápočet faktury " + invoice.Doklad + " dobropisem " + credit.Doklad);
    t.Set("PrKont", "ZAP");
    t.Set("Cleneni", "19Ř00");
    t.Set("Stred", "BRNO");
    t.Set("DatUcPr", Day(date));
    t.Set("DatPln", Day(date));
    t.Set("DatPor", Day(date));
    t.Set("TimPor", Day(EncodeTime(10, 15, 0, 0)));
    t.Set("ZSazba", "21");
    t.Set("SSazba", "12");
    t.Put();
    int order = 1;
    for (TDocument* doc : {&invoice, &credit}) {
        TDemoTable& u = FUhrady;
        // HRok is left unset while the credit note belongs to the year being written; only another
        // year is named.
        bool otherYear = doc == &credit ? creditYear != FPlan.Key : false;
        if (otherYear) u.Set("HRok", creditYear);
        u.Set("TypeHDokl", "FV");
        u.Set("CisloHDokl", doc->Cislo);
        u.Set("Poradi", order++);
        u.Set("Prijem", doc == &invoice);
        u.Set("TypeUDokl", "I");
        u.Set("CisloUDokl", cislo);
        u.Set("MenaVystav", "Kč");
        u.Set("MenaUhrady", "Kč");
        u.Set("KursDV", 1.0);
        u.Set("PocetDV", 1);
        u.Set("KursDU", 1.0);
        u.Set("PocetDU", 1);
        // Read before it is cleared below. For an unpaid pair both values are positive and equal,
        // because CreditNoteOf turned the sign of the credit note's amount; Prijem tells the two
        // directions apart.
        int64_t amount = doc->Remaining;
        u.Set("Castka", Kc(amount));
        u.Set("CastkaVMU", Kc(amount));
        u.Set("Valuty", Kc(amount));
        u.Put();
        doc->PaidBy = doklad;
        doc->Paid = date;
        doc->Remaining = 0;
    }
}

void TYearWriter::BankFees() {
    for (int month = 1; month <= 12; ++month) {
        // The last day of a month is the day before the next month's first, which also handles
        // leap years. December has no month 13 to ask for and takes YearEnd.
        TDateTime date = month == 12 ? YearEnd() : EncodeDate(FPlan.Year, month + 1, 1) - 1;
        TDemoTable& book = FBanka;
        book.Set("Cislo", FNextBank++);
        book.Set("Doklad", FBV->Text(FPlan.Year, FBV->Take()));
        book.Set("DatUcPr", Day(date));
        book.Set("Vystaveno", Day(date));
        book.Set("Vydej", true);
        book.Set("Celkem", Kc(19900));
        book.Set("Popis", "Poplatek za vedení účtu");
        book.Set("BankUcet", "KB");
        book.Set("NazevOb", "Komerční banka, a.s.");
        book.Set("PredKontac", "BVPoplatek");
        book.Put();
    }
}

void TYearWriter::Write() {
    // Credit notes for invoices of the year before, issued in January.
    for (TCarriedInvoice& carried : A.FCarried) {
        TDateTime date = YearStart() + R.Below(20);
        // The invoice lies in the finished year and is not written again; the credit note refers
        // to it by its document number and the link row.
        TDocument credit = CreditNoteOf(carried.Invoice, date, false);
        PutDocument(credit, false, 0, false, carried.Invoice.Doklad, "");
        Link(carried.YearKey, carried.Invoice.Cislo, FPlan.Key, credit.Cislo);
    }
    // Emptied before this year's invoices are drawn, because the test for an empty list below
    // decides whether this year still needs a carried one.
    A.FCarried.clear();

    const int n = FPlan.Invoices;
    int step = std::max(1, n / 10);
    for (int i = 0; i < n; ++i) {
        if (n >= 100000 && (i + 1) % step == 0)
            A.Progress("  " + FPlan.Key + ": " + std::to_string(i + 1) + " faktur");
        // Spreads the invoices evenly, in ascending order, over the first 360 days: with 100
        // invoices i = 50 falls 180 days after 1 January. The 64-bit product does not overflow for
        // large n, and with n = 0 the loop body, and so the division, is not reached.
        TDateTime date = YearStart() + static_cast<int>(static_cast<int64_t>(i) * 360 / n);
        TDocument invoice = NewInvoice(date);
        invoice.Foreign = R.Chance(20);
        std::string order =
            R.Chance(100) ? "OBJ-" + std::to_string(FPlan.Year) + "-" + Digits(R.Below(10000), 4)
                          : "";
        // What happens to the invoice, by ranges of this number (see below).
        int special = R.Below(1000);
        TPayment payment = DrawPayment(R);
        if (n >= static_cast<int>(std::size(kShowcase)) &&
            i < static_cast<int>(std::size(kShowcase))) {
            special = kShowcase[i].Special;
            payment = kShowcase[i].Payment;
            invoice.Foreign = kShowcase[i].Foreign;
        }
        // Only if no invoice has been carried so far does the final one become it. Foreign is
        // cleared because the branch that carries an invoice refuses foreign ones.
        if (!FLastYear && i == n - 1 && A.FCarried.empty()) {
            special = kCarried;  // at least one credit note across the years
            invoice.Foreign = false;
        }
        if (special < 5) {  // deleted, half of them issued again under the same number
            PutDocument(invoice, true, 0, false, "", order);
            if (special < 3) {
                // The same document number under a new Cislo, with customer and items drawn
                // afresh. NewInvoice must not take a number here, or the series would get a gap.
                TDocument again = NewInvoice(date, false);
                again.Doklad = invoice.Doklad;
                again.VarSymbol = invoice.VarSymbol;
                again.Number = invoice.Number;
                Pay(again, payment);
                PutDocument(again, false, 0, false, "", order);
            }
            continue;
        }
        if (special < 10) {  // cancelled
            invoice.Remaining = 0;
            PutDocument(invoice, false, 1, false, "", order);
            continue;
        }
        // Values below 10 have left the loop body already, so this covers 10 to 14 and the branch
        // after it 15 to 17. These invoices go on to the ordinary payment below.
        if (special < 15)
            invoice.VarSymbol = "";
        else if (special < 18)
            invoice.VarSymbol = std::to_string(R.Between(10, 99)) + "A";
        // A foreign invoice drawn in this range skips the branch and ends as an ordinary one.
        if (special >= 18 && special < 60 && !invoice.Foreign) {  // credited in this year
            // The credit note is built before anything is written, as Settle changes both
            // documents; the rows follow once their states are final. From 33 on both stay open.
            TDocument credit = CreditNoteOf(invoice, Clamp(date + R.Between(1, 15)), false);
            if (special < 30)
                Settle(invoice, credit, FPlan.Key);
            else if (special < 33)
                Pay(credit, TPayment::Bank);
            PutDocument(invoice, false, 0, false, "", order);
            PutDocument(credit, false, 0, false, invoice.Doklad, "");
            Link(FPlan.Key, invoice.Cislo, FPlan.Key, credit.Cislo);
            continue;
        }
        // Only the last tenth of a year that has a successor can carry an invoice over; elsewhere
        // these values lead to an ordinary invoice.
        if (special >= 60 && special < 63 && !FLastYear && i >= n * 9 / 10 && !invoice.Foreign) {
            // credited next year: stays unpaid here
            PutDocument(invoice, false, 0, false, "", order);
            A.FCarried.push_back({invoice, FPlan.Key});
            continue;
        }
        if (special >= 63 && special < 75) {  // a price correction by a credit note
            // Paid in full first, so the correction opens an amount of its own on a settled
            // invoice. No link row is written; the credit note refers to the invoice by parSymbol
            // and its description.
            Pay(invoice, TPayment::Bank);
            PutDocument(invoice, false, 0, false, "", order);
            TDocument credit = CreditNoteOf(invoice, Clamp(date + R.Between(5, 25)), true);
            // Values 63 to 70 carry the correction mark, 71 to 74 do not. Remaining equals the
            // negative total for 63 to 66, half of it for 67 and 68, and stays at the positive
            // amount from CreditNoteOf from 69 on.
            bool corrected = special < 71;
            // The correction's open amount as Money S3 leaves it (equal to the amount to pay,
            // negative); some already turned positive, some partly refunded.
            if (special < 67)
                credit.Remaining = credit.Total;
            else if (special < 69)
                credit.Remaining = credit.Total / 2;
            PutDocument(credit, false, 0, corrected, invoice.Doklad, "");
            continue;
        }
        Pay(invoice, payment);
        PutDocument(invoice, false, 0, false, "", order);
    }
    BankFees();
    // Comes after all documents: it stores the counters as they stand and lists the gaps behind
    // them.
    WriteStatic();
    for (TDemoTable* t : {&FFaktury, &FPolozky, &FUhrady, &FBanka, &FPokladna, &FIntDokl, &FDenik})
        t->Finish();
}

// Number series, free numbers and document types of the year.
void TYearWriter::WriteStatic() {
    const fs::path& folder = FFolder;
    TDemoTable series(A.FRoot, folder, "CisRady", A.FSummary);
    TDemoTable free(A.FRoot, folder, "VolneCis", A.FSummary);
    // A credit-note series whose next numbers are barred, so that allocation skips them.
    FDB->Barred = {FDB->Next, FDB->Next + 1};
    FID->Barred = {FID->Next + 1};
    for (const TSeries& s : FSeries) {
        series.Set("Rada", s.Rada);
        series.Set("Nazev", s.Nazev);
        series.Set("Cislo", s.Next);
        series.Set("Nuly", s.Nuly);
        series.Set("PocetMist", s.PocetMist);
        series.Set("VF", s.VF);
        series.Set("PF", s.PF);
        series.Set("ID", s.ID);
        series.Set("BV", s.BV);
        series.Set("PD", s.PD);
        series.Put();
        for (bool barred : {false, true}) {
            for (int number : barred ? s.Barred : s.Freed) {
                // A freed number the counter has not reached is not a gap yet: with no internal
                // document issued Next is 1, and 2 is left out of the table.
                if (!barred && number >= s.Next) continue;
                free.Set("Rada", s.Rada);
                free.Set("Nenab", barred);
                free.Set("Cislo", number);
                free.Put();
            }
        }
    }
    series.Finish();
    free.Finish();

    TDemoTable types(A.FRoot, folder, "UcDokTyp", A.FSummary);
    struct TType {
        int Typ;
        const char *Zkratka, *Nazev, *Popis, *CisRada, *Predkontac, *Cleneni;
    };
    // The last type names a series that MakeSeries does not create. The first text with %s has the
    // form Settle produces, with the invoice's and the credit note's numbers put in.
    const TType kTypes[] = {
        {1, "FV", "Faktura vydaná", "Faktura vydaná", "FVrrrr", "FVSluzby", "19Ř01,02"},
        {2, "FP", "Faktura přijatá", "Faktura přijatá", "PFrrrr", "FPMat", "40Ř40,41"},
        {3, "BV", "Bankovní výpis", "Bankovní výpis", "BVrrrr", "BVUhrada", ""},
        {5, "PP", "Pokladní příjem", "Pokladní příjem", "PPrrrr", "PPUhrada", ""},
        {7, "ZAP", "Vzájemný zápočet", "Zápočet faktury %s dobropisem %s", "IDrrrr", "ZAP",
         "19Ř00"},
        {7, "ZAP3", "Zápočet s číslem dokladu", "Zápočet %s / %s, interní doklad %s", "IDrrrr",
         "ZAP", "19Ř00"},
        {7, "ID", "Interní doklad", "Interní doklad", "IDrrrr", "ID", ""},
        {7, "KURZ", "Kurzové rozdíly", "Kurzový rozdíl", "NEEXIST", "KURZ", ""}};
    for (const TType& t : kTypes) {
        // The trailing blanks belong to the field names: FieldIndex looks up the whole text and
        // throws for a name without them.
        types.Set("Typ       ", t.Typ);
        types.Set("Zkratka   ", t.Zkratka);
        types.Set("Nazev     ", t.Nazev);
        types.Set("Popis     ", t.Popis);
        types.Set("CisRada   ", t.CisRada);
        types.Set("Predkontac", t.Predkontac);
        types.Set("Cleneni   ", t.Cleneni);
        types.Set("Stredisko ", "BRNO");
        types.Set("Zakazka   ", "");
        types.Set("Cinnost   ", t.Typ == 7 ? "SPRAVA" : "");
        types.Put();
    }
    types.Finish();
}

void TAgendaWriter::WriteAgendaTables(const fs::path& folder) {
    TDemoTable config(FRoot, folder, kAgendaConfigTable, FSummary);
    WriteConfig(config, {{"Údaje o firmě", "Název", FCompany.Name},
                         {"Údaje o firmě", "IČ", FCompany.Ico},
                         {"Údaje o firmě", "DIČ", "CZ" + FCompany.Ico},
                         {"Údaje o firmě", "Ulice", FCompany.Street},
                         {"Údaje o firmě", "Obec", FCompany.Town},
                         {"Údaje o firmě", "PSČ", FCompany.Psc},
                         {"Údaje o firmě", "Telefon", FCompany.Phone},
                         {"Údaje o firmě", "E-mail", FCompany.Email},
                         {"Údaje o firmě", "Bankovní účet", FCompany.Account},
                         {"Agenda", "Plátce DPH", "1"}});

    TDemoTable stores(FRoot, folder, "SkSezSkl", FSummary);
    struct TStore {
        int Cislo;
        const char *Nazev, *Zkratka, *Ulice, *Obec, *Psc;
    };
    const TStore kStores[] = {
        {1, "Hlavní sklad", "HL", "Masarykova 112", "Brno", "602 00"},
        {2, "Sklad stavebnin Modřice", "MOD", "Brněnská 18", "Modřice", "664 42"},
        {3, "Sklad nářadí", "NAR", "Masarykova 112", "Brno", "602 00"}};
    for (const TStore& s : kStores) {
        stores.Set("Číslo", s.Cislo);
        stores.Set("Název", s.Nazev);
        stores.Set("Zkratka", s.Zkratka);
        stores.Set("Ulice", s.Ulice);
        stores.Set("Obec", s.Obec);
        stores.Set("PSČ", s.Psc);
        stores.Set("Výchozí", s.Cislo == 1);
        stores.Put();
    }
    stores.Finish();

    TDemoTable types(FRoot, folder, "ObjTypy", FSummary);
    const char* const kTypes[][4] = {{"R", "OP", "Objednávka přijatá", "OPrrrr"},
                                     {"R", "OV", "Objednávka vydaná", "OVrrrr"},
                                     {"R", "OPI", "Objednávka přijatá – e-shop", "OIrrrr"},
                                     {"T", "PP", "Poptávka přijatá", "PPOrrrr"},
                                     {"T", "PV", "Poptávka vydaná", "PVOrrrr"},
                                     {"N", "NAB", "Nabídka vydaná", "NArrrr"}};
    for (const auto& t : kTypes) {
        types.Set("TYP       ", t[0]);
        types.Set("Zkratka   ", t[1]);
        types.Set("Popis     ", t[2]);
        types.Set("CisRada   ", t[3]);
        types.Set("Stredisko ", "BRNO");
        types.Put();
    }
    types.Finish();
}

void TAgendaWriter::WriteYear(const fs::path& folder, const TYearPlan& year, bool lastYear) {
    // Comes before the first TDemoTable, which creates its file in this folder.
    fs::create_directories(folder);
    TDemoTable config(FRoot, folder, kYearConfigTable, FSummary);
    std::string y = std::to_string(year.Year);
    WriteConfig(config, {{"Global", "Účetní rok", y},
                         {"Global", "Základní sazba DPH", "21"},
                         {"Global", "Snížená sazba DPH", "12"},
                         {"Global", "Počátek", "01.01." + y},
                         {"Global", "Konec", "31.12." + y},
                         {"Global", "Měna", "Kč"}});
    Progress("Agenda." + FCompany.Key + "/Rok." + year.Key + ": " + std::to_string(year.Invoices) +
             " faktur");
    TYearWriter writer(*this, folder, year, lastYear);
    writer.Write();
}

void TAgendaWriter::Write(const std::vector<TYearPlan>& years, bool links) {
    fs::path folder = FRoot / ("Agenda." + FCompany.Key);
    fs::create_directories(folder);
    int largest = 0;
    for (const TYearPlan& y : years) largest = std::max(largest, y.Invoices);
    // One customer per 20 invoices of the largest year, kept between 20 and 5000: 200 invoices
    // give 20, 2000 give 100. The list is filled once and then left alone, as documents of all
    // years point into it.
    FCustomers = MakeCustomers(FRandom, std::clamp(largest / 20, 20, 5000));
    WriteAgendaTables(folder);
    // Stays open across the years, because a carried credit note links two of them; it is finished
    // after the last.
    if (links) FRelLinks = std::make_unique<TDemoTable>(FRoot, folder, "RelLinks", FSummary);
    // The list must be in calendar order: an invoice carried out of one year is credited in the
    // next entry, and only the last entry carries none.
    for (size_t i = 0; i < years.size(); ++i)
        WriteYear(folder / ("Rok." + years[i].Key), years[i], i + 1 == years.size());
    if (FRelLinks) FRelLinks->Finish();
}

void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    // Checked by an explicit flush, since the destructor would close the file without reporting a
    // failed write.
    if (!out.flush())
        throw Exception(SystemFailureMessage("Soubor " + file.string() + " nelze zapsat", errno));
}

// An agenda kept from an older installation: configuration in INI files, no tables.
void WriteIniAgenda(const fs::path& root, const TDemoAgenda& agenda) {
    fs::path folder = root / ("Agenda." + agenda.Key);
    fs::create_directories(folder / "Rok.2019");
    WriteText(folder / "Agenda.INI", "[Údaje o firmě]\r\nNázev=" + agenda.Company +
                                         "\r\nIČ=26841401\r\nObec=Kroměříž\r\n");
    WriteText(folder / "Rok.2019" / "Rok.INI",
              "[Global]\r\nÚčetní rok=2019\r\nZákladní sazba DPH=21\r\n"
              "Snížená sazba DPH=15\r\n");
}

void RequireEmptyRoot(const fs::path& root) {
    std::error_code ec;
    // A missing root is created with its parents; an existing one must be an empty folder. The
    // emptiness test gives false when it fails, so a folder that cannot be listed is refused like
    // a full one.
    if (!fs::exists(root, ec)) {
        fs::create_directories(root, ec);
        if (ec)
            throw Exception(SystemFailureMessage("Složku \"" + root.string() + "\" nelze vytvořit",
                                                 ec.value()));
        return;
    }
    if (!fs::is_directory(root, ec) || !fs::is_empty(root, ec))
        throw Exception("Složka \"" + root.string() +
                        "\" není prázdná; demo data se zapisují jen do nové nebo prázdné složky");
}

}  // namespace

int64_t TDemoSummary::TotalRows() const {
    int64_t total = 0;
    for (const TDemoTableCount& t : Tables) total += t.Rows;
    return total;
}

const std::vector<TDemoAgenda>& DemoAgendas() {
    // CreateDemoTree picks these by position: the first two get tables, the third only INI files.
    static const std::vector<TDemoAgenda> agendas = {{"NOVAK", "Novák stavby s.r.o."},
                                                     {"JASMIN", "Květinářství Jasmín s.r.o."},
                                                     {"PEKARNA", "Pekárna U Mlýna, v.o.s."}};
    return agendas;
}

TDemoSummary CreateDemoTree(const fs::path& root, const TDemoOptions& options) {
    // Checked before anything is created on disk. If a later step throws, what was written stays,
    // and RequireEmptyRoot refuses that folder next time.
    if (options.InvoicesPerYear < 0) throw Exception("Počet faktur nesmí být záporný");
    RequireEmptyRoot(root);
    TDemoSummary summary;
    const auto& agendas = DemoAgendas();
    int first = options.FirstYear;
    int n = options.InvoicesPerYear;

    TCompany novak{
        agendas[0].Key,  agendas[0].Company, "27461234",         "Masarykova 112",
        "Brno",          "602 00",           "+420 541 123 456", "fakturace@novak-stavby.cz",
        "123456789/0100"};
    TAgendaWriter main(root, novak, kBuildingItems, static_cast<int>(std::size(kBuildingItems)),
                       options.Seed, options, summary);
    // The keys are whole years here, such as "2024" and "2025"; the second year is the last and
    // carries nothing over.
    main.Write({{std::to_string(first), first, n}, {std::to_string(first + 1), first + 1, n}},
               true);

    TCompany jasmin{
        agendas[1].Key,   agendas[1].Company, "08812345",         "Husova 7",
        "Olomouc",        "779 00",           "+420 585 222 333", "objednavky@jasmin.cz",
        "2400123456/2010"};
    // A tenth of the main agenda's count, but never below 10: with n = 0 the first agenda has no
    // invoices and this one still has 10 a year.
    int small = std::clamp(n / 10, 10, 2000);  // a small florist's shop
    // The changed seed starts a sequence of its own, so this agenda does not repeat the draws of
    // the first.
    TAgendaWriter flowers(root, jasmin, kFlowerItems, static_cast<int>(std::size(kFlowerItems)),
                          options.Seed ^ 0x5A5A5A5Aull, options, summary);
    // Short keys: the modulo and the padding turn 2009 into "09".
    flowers.Write({{Digits((first + 0) % 100, 2), first, small},
                   {Digits((first + 1) % 100, 2), first + 1, small}},
                  true);

    WriteIniAgenda(root, agendas[2]);
    return summary;
}
