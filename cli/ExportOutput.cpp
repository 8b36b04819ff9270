#include "cli/ExportOutput.h"

#include <cerrno>

#include "base/AuxProj.h"
#include "base/SystemError.h"

namespace {
constexpr const char kBom[] = "\xEF\xBB\xBF";
}

bool IsExportMessage(const std::string& line) {
    for (const char* prefix : {"Nalezeno: ", "Nenalezena: ", "Odfiltrovana: "})
        if (line.rfind(prefix, 0) == 0) return true;
    return false;
}

TExportSplitBuf::~TExportSplitBuf() {
    Route();
}

bool TExportSplitBuf::Route() {
    if (FLine.empty()) return true;
    std::ostream& target = IsExportMessage(FLine) ? FMessages : FData;
    target.write(FLine.data(), static_cast<std::streamsize>(FLine.size()));
    FLine.clear();
    return static_cast<bool>(target);
}

TExportSplitBuf::int_type TExportSplitBuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    FLine += ch;
    if (ch == '\n' && !Route()) return traits_type::eof();
    return c;
}

std::streamsize TExportSplitBuf::xsputn(const char* text, std::streamsize count) {
    std::streamsize start = 0;
    for (std::streamsize i = 0; i < count; ++i) {
        if (text[i] != '\n') continue;
        FLine.append(text + start, static_cast<size_t>(i + 1 - start));
        if (!Route()) return start;
        start = i + 1;
    }
    FLine.append(text + start, static_cast<size_t>(count - start));
    return count;
}

int TExportSplitBuf::sync() {
    // A line still open stays until its end arrives: only whole lines can be routed.
    FData.flush();
    FMessages.flush();
    return FData && FMessages ? 0 : -1;
}

TExportOutput::TExportOutput(std::ostream& out, std::ostream& err, const std::string* file,
                             bool bom)
    : FOut(out) {
    if (file) {
        FFileName = *file;
        FFile = std::make_unique<std::ofstream>(*file, std::ios::binary | std::ios::trunc);
        if (!*FFile)
            ProjError(PathFailureMessage("Soubor \"" + *file + "\" nelze vytvořit", *file, errno));
        FSplitBuf = std::make_unique<TExportSplitBuf>(*FFile, err);
        FSplit.rdbuf(FSplitBuf.get());
    }
    if (bom) (FFile ? static_cast<std::ostream&>(*FFile) : FOut) << kBom;
}

void TExportOutput::Finish() {
    if (!FFile) return;
    FSplit.flush();
    FSplitBuf.reset();
    FSplit.rdbuf(nullptr);
    FFile->close();
    if (!*FFile) ProjError("Soubor \"" + FFileName + "\" nelze celý zapsat");
}
