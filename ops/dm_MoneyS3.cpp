#include "ops/dm_MoneyS3.h"

#include "base/AuxProj.h"
#include "log/LogTerm.h"
#include "ops/MoneyS3Agenda.h"

TMoneyS3DM* MoneyS3DM = nullptr;

namespace {

constexpr const char* kMoneySection = "Money";

// The log component as the data module stores it: closed, opened for each message, a new line
// between sources and between channels, CR LF after every message, no wrapping, no file (the
// null device), whole messages to the pane as characters. The pane is set by the window.
void ApplyStoredConfiguration(TFileTermLogger& log) {
    log.BeginLoading();
    log.SetActive(false);
    log.SetAutoOpen(true);
    log.LogFlags = {lfDivideNames, lfDivideChannels, lfAutoCR};
    log.MaxLineLength = 0;
    log.SetLogFile("NUL");
    log.TermChar = false;
    log.Loaded();
}

std::string ReadMoneySetting(const char* key) {
    // Before start-up has opened the settings file there is nothing to read: empty settings.
    if (!ProjIniFile) return {};
    return ProjIniFile->ReadString(kMoneySection, key, "");
}

}  // namespace

TMoneyS3DM::TMoneyS3DM() : Log_(std::make_unique<TFileTermLogger>()) {
    ApplyStoredConfiguration(*Log_);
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
}
