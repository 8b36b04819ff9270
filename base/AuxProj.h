#pragma once
// The settings file of the process, the project error and three small string routines.
//
// The settings file is an INI-format UTF-8 text file: sections in square brackets, one
// "key=value" line per setting. Section and key names compare without regard to case (ASCII and
// the Latin letters Czech uses: Č/č, Ř/ř, Á/á, ...); blanks around keys and values are not part
// of them. The file comes in two forms:
//  - TMemIniFile reads the whole file when created (a missing or unreadable file gives empty
//    settings); reads and writes go to the copy in memory; only UpdateFile writes it back.
//  - TIniFile (direct) reads the file for every read and rewrites it for every write.
//
// Rules of the file as this program keeps it:
//  - Reading is lenient: garbage lines, a missing '=' or ']', bytes that are not UTF-8 and very
//    long lines never stop the load. Values and names that are not valid UTF-8 are returned with
//    U+FFFD in place of the bad bytes.
//  - Duplicates: a section may appear several times; its keys are looked up through all its
//    occurrences in file order, and the first line with the key wins, for reading and for
//    writing. Later duplicate lines are never read but stay in the file.
//  - Writing changes only the lines it must: comment lines (';'), blank lines, garbage lines,
//    unknown sections and keys, duplicates and the line-break style stay as they were. A new key
//    goes after the last setting of its section, a new section at the end of the file.
//  - A line cannot hold a line break: CR and LF in a written value become blanks (callers that
//    need line breaks escape them first, as the main window does).
//  - Writing the file never leaves it truncated or half-written: a new file is written in the
//    same folder, flushed to disk and renamed over the old one, keeping its permissions, owner
//    and group. A file that exists but could not be read is never overwritten (that would lose
//    its contents); neither is a file the user may not write (no write right for the user, or
//    no write bit at all, which holds for root too), nor one whose owner or group the new file
//    could not be given: a writable folder does not make someone else's file ours to replace.
//
// Thread contract: a settings object is not thread-safe; the process uses it from the main
// thread only, as it does `ProjIniFile` and the start-up and shut-down steps.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Exception.h"

class TIniDocument;

// Failure to write a settings file (or misuse such as a section name with ']').
class EIniFileError : public Exception {
public:
    using Exception::Exception;
};

// What both forms offer; the form decides where reads and writes go.
class TCustomIniFile {
public:
    explicit TCustomIniFile(std::string fileName);
    virtual ~TCustomIniFile();
    TCustomIniFile(const TCustomIniFile&) = delete;
    TCustomIniFile& operator=(const TCustomIniFile&) = delete;

    // The absolute file name the object was created on (the settings dialog shows it).
    const std::string& FileName() const { return FFileName; }
    // True for the direct form, which needs no update.
    virtual bool IsDirect() const = 0;

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // Raises EIniFileError when the direct form cannot write the file.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    // Decimal text, or hexadecimal after "0x"; anything else (and a missing key) gives the
    // default. Hexadecimal takes up to 8 digits as a 32-bit pattern (0xFFFFFFFF is -1).
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
    // Writes decimal text.
    void WriteInteger(const std::string& section, const std::string& key, int value);
    // Reads an integer (the default as 1 or 0); true for any value but 0.
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
    // Writes 1 or 0.
    void WriteBool(const std::string& section, const std::string& key, bool value);

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    // The section names, each once, in file order.
    std::vector<std::string> ReadSections() const;
    // The keys of the section, each once, in file order.
    std::vector<std::string> ReadSection(const std::string& section) const;
    // "key=value" for each key of the section, each key once (the value read for it).
    std::vector<std::string> ReadSectionValues(const std::string& section) const;
    // Removes every occurrence of the section with all its lines.
    void EraseSection(const std::string& section);
    // Removes every line of the key in the section.
    void DeleteKey(const std::string& section, const std::string& key);

    // Writes the settings to the file (in-memory form); nothing for the direct form.
    // Raises EIniFileError when the file cannot be written; the old file is then left intact.
    virtual void UpdateFile() = 0;

protected:
    // The document to read from: the copy in memory, or the file as it is now.
    virtual const TIniDocument& Current() const = 0;
    // A change goes to the document BeginChange returns; EndChange then stores it (the direct
    // form writes the file there).
    virtual TIniDocument& BeginChange() = 0;
    virtual void EndChange() = 0;

private:
    std::string FFileName;
};

// The in-memory form.
class TMemIniFile : public TCustomIniFile {
public:
    explicit TMemIniFile(std::string fileName);
    ~TMemIniFile() override;
    bool IsDirect() const override { return false; }
    void UpdateFile() override;

protected:
    const TIniDocument& Current() const override { return *FDoc; }
    TIniDocument& BeginChange() override { return *FDoc; }
    void EndChange() override {}

private:
    std::unique_ptr<TIniDocument> FDoc;
    bool FUnreadable = false;  // the file exists but could not be read: never overwrite it
};

// The direct form.
class TIniFile : public TCustomIniFile {
public:
    explicit TIniFile(std::string fileName);
    ~TIniFile() override;
    bool IsDirect() const override { return true; }
    void UpdateFile() override {}

protected:
    const TIniDocument& Current() const override;
    TIniDocument& BeginChange() override;
    void EndChange() override;

private:
    mutable std::unique_ptr<TIniDocument> FDoc;  // the file as last read
};

// The one settings file of the process; exists from ProjIniStartup to ProjIniShutdown.
extern std::unique_ptr<TCustomIniFile> ProjIniFile;
// True when the in-memory settings are written back at shut-down; set by OpenProjIniFile.
extern bool ProjIniAutoUpdate;
// Set by the command-line front end before ProjIniStartup: it reads the settings file but never
// writes it back (the role of running as a loadable library).
extern bool ProjIniNeverWriteBack;

// Opens the settings file `fileName`, or the one named by /I:file (or -I:file) on the command
// line, made absolute against the current directory, as ProjIniFile. The previous object is
// dropped without an update. An /I: switch with no file name after it is ignored (the front
// ends refuse it first: SettingsSwitchIsEmpty). A leading "~/" of the named file is the home
// folder, as the shell would have expanded it in a word not beginning with it.
void OpenProjIniFile(const std::string& fileName, bool inMemory);
// True when the command line holds /I: (or -I:) without a file name.
bool SettingsSwitchIsEmpty();
// True when `word` is the settings file switch /I:file or -I:file (any case), the file name
// given or not.
bool IsSettingsSwitch(std::string_view word);
// What both front ends answer to /I: without a file name.
inline constexpr const char* kSettingsSwitchWithoutFile =
    "Volbě -I: chybí název souboru nastavení (-I:SOUBOR)";
// The settings module's start-up step: the settings file beside the executable (its absolute
// path with the extension replaced by ".ini"), in memory. `argv0` is parameter 0 as the program
// was started (see ProgramPathOf).
void ProjIniStartup(const std::string& argv0);
// The default settings file name for the program path `argv0`: beside the program for one run
// from its build tree or an unpacked folder; for a program installed into a "bin" folder (the
// installation's share/applications/davkovna.desktop beside that folder) the file of that name in
// $XDG_CONFIG_HOME/davkovna/ (default ~/.config/davkovna/), since the program's own folder
// (/usr/bin) is no place for a user's settings.
std::string DefaultProjIniFileName(const std::string& argv0);
// The settings module's shut-down step: writes the in-memory settings back when
// ProjIniAutoUpdate is set, then drops ProjIniFile. Every error is swallowed.
void ProjIniShutdown() noexcept;

// A refusal the user is meant to read; the message is its only content.
class EProjError : public Exception {
public:
    using Exception::Exception;
};

// Raises EProjError with the message unchanged.
[[noreturn]] void ProjError(const std::string& message);

// The part of a key-value line before its first '=' (the whole line without one), without
// leading and trailing characters of code 32 or below.
std::string KeyOfLine(const std::string& line);
// The part after the first '=' (empty without one), trimmed the same way.
std::string ValueOfLine(const std::string& line);
// The text without leading and trailing blanks (code 32 only; tabs and line breaks stay).
std::string TrimSpaces(const std::string& text);
// The text without leading and trailing characters of code 32 or below (as KeyOfLine trims).
std::string TrimControls(const std::string& text);
