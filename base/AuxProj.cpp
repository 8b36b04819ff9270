#include "base/AuxProj.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "base/CmdLine.h"
#include "base/FailureText.h"
#include "base/IniDocument.h"
#include "base/Paths.h"
#include "base/ProgramPath.h"
#include "base/Text.h"

namespace fs = std::filesystem;

std::unique_ptr<TCustomIniFile> ProjIniFile;
bool ProjIniAutoUpdate = false;
bool ProjIniNeverWriteBack = false;

namespace {

// "~" or "~/..." with the home folder ($HOME) in place of the "~".
std::string ExpandHome(const std::string& name) {
    const char* home = std::getenv("HOME");
    if (!home || !*home || name.empty() || name[0] != '~') return name;
    if (name.size() == 1 || name[1] == '/') return home + name.substr(1);
    return name;
}

// What an installation puts beside its "bin" folder (cmake --install): a program with it there
// is installed, one without runs from its build tree or an unpacked folder.
constexpr const char* kInstalledMark = "share/applications/davkovna.desktop";

// $XDG_CONFIG_HOME when set to an absolute path, else ~/.config.
fs::path ConfigHome() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return config;
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / ".config";
}

// A file descriptor closed on every path.
class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() {
        if (FFd >= 0) ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    // Closes now and reports whether the close succeeded (a late write error shows here).
    bool Close() {
        int fd = std::exchange(FFd, -1);
        return ::close(fd) == 0;
    }

private:
    int FFd;
};

[[noreturn]] void RaiseWriteError(const std::string& fileName, int error) {
    throw EIniFileError("Soubor nastavení \"" + fileName +
                        "\" nelze zapsat: " + SystemErrorText(error));
}

[[noreturn]] void RaiseUnreadable(const std::string& fileName) {
    throw EIniFileError("Soubor nastavení \"" + fileName +
                        "\" existuje, ale nelze jej přečíst; nepřepíše se");
}

// The result of reading a settings file: its document, and whether a file that exists could
// not be read (then it must not be overwritten, or its contents would be lost).
struct TLoaded {
    TIniDocument doc;
    bool unreadable = false;
};

TLoaded LoadDocument(const std::string& fileName) {
    TLoaded loaded;
    // O_NONBLOCK: a FIFO put where the file should be must not hang the program.
    TFd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) {
        loaded.unreadable = errno != ENOENT;
        return loaded;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        loaded.unreadable = true;
        return loaded;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            loaded.unreadable = true;
            return loaded;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    loaded.doc = TIniDocument::Parse(text);
    return loaded;
}

mode_t DefaultFileMode() {
    // The process's umask, read without changing it (umask() would, for a moment, for every
    // thread that creates files meanwhile).
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 0644;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A file the user may not write stays as it is, although a writable folder would let the
// rename replace it: checked with the user's effective rights, and, because root may write
// anything, also against the file's mode, so a file without any write bit is never replaced.
void CheckReplaceable(const std::string& fileName, const fs::path& target, const struct stat& old) {
    if ((old.st_mode & 0222) == 0) RaiseWriteError(fileName, EACCES);
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        RaiseWriteError(fileName, errno);
}

// The new file gets the owner and group of the file it replaces. Where that is not allowed (a
// user writing a file that another user owns, root in a user namespace) the file is not
// replaced: it would otherwise change hands.
void KeepOwner(const std::string& fileName, int fd, const struct stat& old) {
    struct stat created {};
    if (::fstat(fd, &created) != 0) RaiseWriteError(fileName, errno);
    if (created.st_uid == old.st_uid && created.st_gid == old.st_gid) return;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) RaiseWriteError(fileName, errno);
}

// Replaces the file by `text` so that, whatever happens meanwhile (a full disk, the process
// dying), the file holds either its old or its new contents: a new file in the same folder,
// flushed to disk, renamed over the old one. The old file's permissions and owner are kept; a
// file the user may not write, or whose owner cannot be kept, is not replaced.
void SaveDocument(const std::string& fileName, const TIniDocument& doc) {
    // A symbolic link stays a link: the file it points to is the one replaced.
    fs::path target = fileName;
    struct stat link {};
    if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code ec;
        target = fs::weakly_canonical(target, ec);
        if (ec) RaiseWriteError(fileName, ec.value());
    }

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists) CheckReplaceable(fileName, target, old);
    // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict overlap inside the
    // inlined std::string concatenation ("." + name + ...), which fails the Release build.
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".XXXXXX";
    std::string tempName = (target.parent_path() / hidden).string();
    TFd fd(::mkostemp(tempName.data(), O_CLOEXEC));
    if (fd.Get() < 0) RaiseWriteError(fileName, errno);

    bool renamed = false;
    struct TempGuard {  // the new file goes away on every path but success
        const std::string& name;
        const bool& done;
        ~TempGuard() {
            if (!done) ::unlink(name.c_str());
        }
    } guard{tempName, renamed};

    const mode_t mode = exists ? (old.st_mode & 07777) : DefaultFileMode();
    if (exists) KeepOwner(fileName, fd.Get(), old);
    // After the owner: changing the owner clears the set-id bits.
    if (::fchmod(fd.Get(), mode) != 0) RaiseWriteError(fileName, errno);
    if (!WriteAll(fd.Get(), doc.Text()) || ::fsync(fd.Get()) != 0) RaiseWriteError(fileName, errno);
    if (!fd.Close()) RaiseWriteError(fileName, errno);
    if (::rename(tempName.c_str(), target.c_str()) != 0) RaiseWriteError(fileName, errno);
    renamed = true;

    // Make the rename itself durable; a failure here leaves a complete file either way.
    TFd dir(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0) ::fsync(dir.Get());
}

// Names that could not be written as a line of their own and read back as the same setting.
void CheckNames(const std::string& section, const std::string& key) {
    auto bad = [](const std::string& s, std::string_view chars) {
        return s.find_first_of(chars) != std::string::npos;
    };
    const std::string trimmedKey = KeyOfLine(key);
    if (bad(section, "]\r\n") || trimmedKey.empty() || bad(key, "=\r\n") || trimmedKey[0] == ';' ||
        trimmedKey[0] == '[')
        throw EIniFileError("Neplatný název nastavení [" + section + "] " + key);
}

bool ParseDigits(std::string_view text, unsigned base, std::uint64_t limit, std::uint64_t& out) {
    if (text.empty()) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        value = value * base + digit;
        if (value > limit) return false;
    }
    out = value;
    return true;
}

// Decimal with an optional sign, or 0x and up to 8 hexadecimal digits taken as a 32-bit pattern.
bool ParseInteger(std::string_view text, int& out) {
    std::uint64_t value;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        if (!ParseDigits(text.substr(2), 16, 0xFFFFFFFFu, value)) return false;
        out = static_cast<int>(static_cast<std::uint32_t>(value));
        return true;
    }
    bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    if (!ParseDigits(text, 10, negative ? 2147483648u : 2147483647u, value)) return false;
    out = negative ? static_cast<int>(-static_cast<std::int64_t>(value)) : static_cast<int>(value);
    return true;
}

}  // namespace

// ---- TCustomIniFile -------------------------------------------------------------------------

TCustomIniFile::TCustomIniFile(std::string fileName) : FFileName(std::move(fileName)) {}
TCustomIniFile::~TCustomIniFile() = default;

std::string TCustomIniFile::ReadString(const std::string& section, const std::string& key,
                                       const std::string& defaultValue) const {
    const std::string* value = Current().Find(section, key);
    return value ? SanitizeUtf8(*value) : defaultValue;
}

void TCustomIniFile::WriteString(const std::string& section, const std::string& key,
                                 const std::string& value) {
    CheckNames(section, key);
    BeginChange().Set(section, key, value);
    EndChange();
}

int TCustomIniFile::ReadInteger(const std::string& section, const std::string& key,
                                int defaultValue) const {
    const std::string* value = Current().Find(section, key);
    int result;
    return value && ParseInteger(*value, result) ? result : defaultValue;
}

void TCustomIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

bool TCustomIniFile::ReadBool(const std::string& section, const std::string& key,
                              bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

bool TCustomIniFile::SectionExists(const std::string& section) const {
    return Current().HasSection(section);
}

bool TCustomIniFile::ValueExists(const std::string& section, const std::string& key) const {
    return Current().Find(section, key) != nullptr;
}

std::vector<std::string> TCustomIniFile::ReadSections() const {
    std::vector<std::string> names = Current().SectionNames();
    for (std::string& name : names) name = SanitizeUtf8(name);
    return names;
}

std::vector<std::string> TCustomIniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> keys;
    for (const auto& [key, value] : Current().SectionEntries(section))
        keys.push_back(SanitizeUtf8(key));
    return keys;
}

std::vector<std::string> TCustomIniFile::ReadSectionValues(const std::string& section) const {
    std::vector<std::string> lines;
    for (const auto& [key, value] : Current().SectionEntries(section))
        lines.push_back(SanitizeUtf8(key) + "=" + SanitizeUtf8(value));
    return lines;
}

void TCustomIniFile::EraseSection(const std::string& section) {
    BeginChange().EraseSection(section);
    EndChange();
}

void TCustomIniFile::DeleteKey(const std::string& section, const std::string& key) {
    BeginChange().DeleteKey(section, key);
    EndChange();
}

// ---- TMemIniFile ----------------------------------------------------------------------------

TMemIniFile::TMemIniFile(std::string fileName) : TCustomIniFile(std::move(fileName)) {
    TLoaded loaded = LoadDocument(FileName());
    FDoc = std::make_unique<TIniDocument>(std::move(loaded.doc));
    FUnreadable = loaded.unreadable;
}

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::UpdateFile() {
    if (FUnreadable) RaiseUnreadable(FileName());
    SaveDocument(FileName(), *FDoc);
}

// ---- TIniFile -------------------------------------------------------------------------------

TIniFile::TIniFile(std::string fileName)
    : TCustomIniFile(std::move(fileName)), FDoc(std::make_unique<TIniDocument>()) {}

TIniFile::~TIniFile() = default;

const TIniDocument& TIniFile::Current() const {
    *FDoc = LoadDocument(FileName()).doc;
    return *FDoc;
}

TIniDocument& TIniFile::BeginChange() {
    TLoaded loaded = LoadDocument(FileName());
    if (loaded.unreadable) RaiseUnreadable(FileName());
    *FDoc = std::move(loaded.doc);
    return *FDoc;
}

void TIniFile::EndChange() {
    SaveDocument(FileName(), *FDoc);
}

// ---- The process's settings file --------------------------------------------------------------

void OpenProjIniFile(const std::string& fileName, bool inMemory) {
    std::string name = fileName;
    std::string named;
    // soUpperValue | soValueAsIs: the value keeps its case as typed.
    if (CmdSwitchValue("I:", soUpperValue | soValueAsIs, named) && !named.empty())
        name = ExpandHome(named);
    std::error_code ec;
    fs::path path = fs::absolute(name, ec);
    if (ec) path = name;
    path = ResolvePathCase(path.lexically_normal());
    ProjIniFile.reset();
    if (inMemory)
        ProjIniFile = std::make_unique<TMemIniFile>(path.string());
    else
        ProjIniFile = std::make_unique<TIniFile>(path.string());
    ProjIniAutoUpdate = !ProjIniNeverWriteBack;
}

bool SettingsSwitchIsEmpty() {
    std::string named;
    return CmdSwitchValue("I:", soUpperValue | soValueAsIs, named) && named.empty();
}

bool IsSettingsSwitch(std::string_view word) {
    return word.size() >= 3 && (word[0] == '/' || word[0] == '-') &&
           (word[1] == 'I' || word[1] == 'i') && word[2] == ':';
}

std::string DefaultProjIniFileName(const std::string& argv0) {
    const fs::path program = ProgramPathOf(argv0);
    const fs::path beside = fs::path(program).replace_extension(".ini");
    const fs::path folder = program.parent_path();
    std::error_code ec;
    if (folder.filename() != "bin" || !fs::exists(folder.parent_path() / kInstalledMark, ec))
        return beside.string();
    return (ConfigHome() / "davkovna" / beside.filename()).string();
}

void ProjIniStartup(const std::string& argv0) {
    OpenProjIniFile(DefaultProjIniFileName(argv0), true);
}

void ProjIniShutdown() noexcept {
    // Silent by design: at the end of the run nobody is left to show an error to, and a settings
    // file that cannot be written must not stop the program from ending.
    try {
        if (ProjIniAutoUpdate && ProjIniFile && !ProjIniFile->IsDirect()) ProjIniFile->UpdateFile();
    } catch (...) {
    }
    try {
        ProjIniFile.reset();
    } catch (...) {
    }
}

// ---- Project error and string routines --------------------------------------------------------

void ProjError(const std::string& message) {
    throw EProjError(message);
}

namespace {
bool IsControlOrBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string TrimIf(std::string_view text, bool (*trimmed)(char)) {
    size_t begin = 0, end = text.size();
    while (begin < end && trimmed(text[begin])) ++begin;
    while (end > begin && trimmed(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}
}  // namespace

std::string KeyOfLine(const std::string& line) {
    return TrimIf(std::string_view(line).substr(0, line.find('=')), IsControlOrBlank);
}

std::string ValueOfLine(const std::string& line) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) return {};
    return TrimIf(std::string_view(line).substr(eq + 1), IsControlOrBlank);
}

std::string TrimControls(const std::string& text) {
    return TrimIf(text, IsControlOrBlank);
}

std::string TrimSpaces(const std::string& text) {
    return TrimIf(text, [](char c) { return c == ' '; });
}
