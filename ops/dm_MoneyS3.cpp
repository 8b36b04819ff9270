#include "ops/dm_MoneyS3.h"

#include "base/AuxProj.h"
#include "log/LogTerm.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/RunRecord.h"

TMoneyS3DM* MoneyS3DM = nullptr;

namespace {

constexpr const char* kMoneySection = "Money";

std::string ReadMoneySetting(const char* key) {
    // Before start-up has opened the settings file there is nothing to read: empty settings.
    if (!ProjIniFile) return {};
    return ProjIniFile->ReadString(kMoneySection, key, "");
}

}  // namespace

TMoneyS3DM::TMoneyS3DM() : Log_(std::make_unique<TFileTermLogger>()) {
    ConfigureSystemLog(*Log_);
    CreateAgenda();
}

TMoneyS3DM::~TMoneyS3DM() = default;

void TMoneyS3DM::CreateAgenda() {
    AgendaContext_.reset();
    // The settings keep agenda and year as key-label lines (key=company name, key=year).
    std::string agenda = KeyOfLine(ReadMoneySetting("Agenda"));
    std::string rok = KeyOfLine(ReadMoneySetting("Rok"));
    std::string root = ReadMoneySetting("RootDirectory");
    AgendaContext_ = std::make_unique<TMoneyS3Agenda>(std::move(root), std::move(agenda),
                                                      std::move(rok), Log_.get());
    ReadRunJournalSettings(*AgendaContext_);
}
