#pragma once
// Our real engine with faults put in at chosen writes, for the failure paths that a real disk
// does not produce on demand: a write that fails (the engine's error, nothing written), or the
// process killed right after a write (the write is stored, nothing after it happens). Every
// other call goes to the real engine unchanged. Plugged in through the contract's factory for
// the life of a TFaultyEngines.

#include <unistd.h>

#include <cctype>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "contract/mon2kdbe_TLB.h"
#include "tests/engine/ForwardingTable.h"

// One fault: at the At-th write (1-based) of the table named Table ("RelLinks", any letter case;
// empty: of any table), counting row writes (WriteRow) or, with Deletes, row deletions.
struct TFault {
    std::string Table;
    int At = 1;
    bool Deletes = false;
    // Kill the process (status kKilledStatus) right after the write is done, instead of failing
    // before it. Writes of any kind count then.
    bool Kill = false;
};

inline constexpr int kKilledStatus = 42;
inline constexpr const char* kFaultMessage = "Simulovaná chyba zápisu";

class TFaultPlan {
public:
    explicit TFaultPlan(std::vector<TFault> faults)
        : FFaults(std::move(faults)), FCounts(FFaults.size(), 0) {}

    // Before a write of `path`: raises for a failing fault whose turn it is. True when a kill
    // fault's turn has come (the caller kills after the write).
    bool Before(const std::string& path, bool deletion) {
        bool kill = false;
        for (size_t i = 0; i < FFaults.size(); ++i) {
            const TFault& fault = FFaults[i];
            if (!Names(path, fault.Table) || (!fault.Kill && fault.Deletes != deletion)) continue;
            if (++FCounts[i] != fault.At) continue;
            if (fault.Kill)
                kill = true;
            else
                throw EOleException(kFaultMessage);
        }
        return kill;
    }

private:
    static bool Names(const std::string& path, const std::string& table) {
        if (table.empty()) return true;
        const size_t slash = path.find_last_of('/');
        std::string stem = path.substr(slash == std::string::npos ? 0 : slash + 1);
        stem = stem.substr(0, stem.find('.'));
        if (stem.size() != table.size()) return false;
        for (size_t i = 0; i < stem.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(stem[i])) !=
                std::tolower(static_cast<unsigned char>(table[i])))
                return false;
        return true;
    }

    std::vector<TFault> FFaults;
    std::vector<int> FCounts;
};

class TFaultyEngine final : public TForwardingTable, public IBFFieldPeek {
public:
    explicit TFaultyEngine(std::shared_ptr<TFaultPlan> plan)
        : FPlan(std::move(plan)), FPeek(dynamic_cast<IBFFieldPeek*>(FInner.get())) {}

    int WriteRow() override {
        return Write(false, [&] { return FInner->WriteRow(); });
    }
    int DeleteCurrentRow() override {
        return Write(true, [&] { return FInner->DeleteCurrentRow(); });
    }
    bool PeekFieldValue(int field, TFieldValueView& value) override {
        return FPeek && FPeek->PeekFieldValue(field, value);
    }
    void SetCopyingRow(bool copying) override {
        if (FPeek) FPeek->SetCopyingRow(copying);
    }

private:
    template <class TCall>
    int Write(bool deletion, TCall call) {
        const bool kill = FPlan->Before(FInner->GetTablePath(), deletion);
        const int status = call();
        if (kill) ::_exit(kKilledStatus);
        return status;
    }

    std::shared_ptr<TFaultPlan> FPlan;
    IBFFieldPeek* FPeek;
};

// While alive, every table the program opens runs on a TFaultyEngine of one shared plan.
class TFaultyEngines {
public:
    explicit TFaultyEngines(std::vector<TFault> faults)
        : FPlan(std::make_shared<TFaultPlan>(std::move(faults))),
          FOverride([plan = FPlan] { return std::make_shared<TFaultyEngine>(plan); }) {}

private:
    std::shared_ptr<TFaultPlan> FPlan;
    CoBFTable::TOverride FOverride;
};
