/*
 * Turns error numbers and exceptions into a finished Czech sentence of subject, cause and remedy.
 * A number from the system or SQLite is first sorted into a TFailureCause, which selects the
 * clause and the advice; FailureMessage joins them behind the caller's subject. Numbers that fit
 * no cause keep their own wording, passed along as the detail. UserMessage is the entry for a
 * caught exception and leads system errors back into the same path.
 */
#include "base/FailureText.h"

#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#include "base/Exception.h"

// Numbers without a case of their own, such as EEXIST, EISDIR or EIO, become fcOther;
// SystemFailureMessage then adds their wording from SystemErrorText. A new case here therefore
// replaces that wording with the cause's clause.
TFailureCause CauseOfSystemError(int error) {
    switch (error) {
        case EBUSY:
        case EWOULDBLOCK:
        case ETXTBSY:
            return TFailureCause::fcBusy;
        case EROFS:
            return TFailureCause::fcReadOnly;
        case ENOENT:
        case ENOTDIR:
            return TFailureCause::fcMissing;
        case ENOSPC:
        // A used-up quota and a file over the size limit share the cause, and so the advice, of a
        // full disk.
        case EDQUOT:
        case EFBIG:
            return TFailureCause::fcNoSpace;
        case EACCES:
        case EPERM:
            return TFailureCause::fcNotPermitted;
        case ENOMEM:
            return TFailureCause::fcNoMemory;
        default:
            return TFailureCause::fcOther;
    }
}

TFailureCause CauseOfSqliteError(int code, int systemError) {
    // An extended code carries its primary code in the low byte: 778 is 0x30A, which leaves 10,
    // SQLITE_IOERR.
    switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return TFailureCause::fcBusy;
        case SQLITE_READONLY:
            return TFailureCause::fcReadOnly;
        case SQLITE_FULL:
            return TFailureCause::fcNoSpace;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return TFailureCause::fcDamaged;
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return TFailureCause::fcNotPermitted;
        case SQLITE_NOMEM:
            return TFailureCause::fcNoMemory;
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
            // These two codes say little by themselves, so a known system error decides:
            // SQLITE_IOERR with ENOSPC becomes fcNoSpace. Without one, a file that cannot be
            // opened counts as missing and a failed read or write stays fcOther.
            if (systemError != 0) return CauseOfSystemError(systemError);
            return (code & 0xFF) == SQLITE_CANTOPEN ? TFailureCause::fcMissing
                                                    : TFailureCause::fcOther;
        default:
            return TFailureCause::fcOther;
    }
}

// Returns a clause without a capital or a full stop, because FailureReason sets it between the
// subject and the remedy.
std::string CauseText(TFailureCause cause) {
    switch (cause) {
        case TFailureCause::fcBusy:
            return "používá jej jiný program";
        case TFailureCause::fcReadOnly:
            return "soubor, jeho složka nebo disk je jen pro čtení";
        case TFailureCause::fcMissing:
            return "soubor nebo složka na cestě k němu neexistuje";
        case TFailureCause::fcNoSpace:
            return "na disku není místo";
        case TFailureCause::fcDamaged:
            return "soubor je poškozen";
        case TFailureCause::fcNotPermitted:
            return "přístup odepřen";
        case TFailureCause::fcNoMemory:
            return "nedostatek paměti";
        case TFailureCause::fcOther:
            // Shares the general text after the switch, which also ends the function for a value
            // outside the enumeration.
            break;
    }
    return "chyba čtení nebo zápisu";
}

// Has to be kept in step with CauseText: a new cause needs a clause there and advice here, or it
// reads as a general input/output error.
std::string RemedyText(TFailureCause cause) {
    switch (cause) {
        case TFailureCause::fcBusy:
            return "zkuste to znovu, až jiný program práci se souborem skončí";
        case TFailureCause::fcReadOnly:
            return "povolte zápis (práva složky, připojení disku), nebo pracujte s kopií dat";
        case TFailureCause::fcMissing:
            return "zkontrolujte cestu (volby --root, --agenda, --year a nastavení)";
        case TFailureCause::fcNoSpace:
            return "uvolněte místo na disku a zkuste to znovu";
        case TFailureCause::fcDamaged:
            return "obnovte soubor ze zálohy";
        case TFailureCause::fcNotPermitted:
            return "zkontrolujte přístupová práva k souboru a jeho složce";
        case TFailureCause::fcNoMemory:
            return "ukončete jiné programy a zkuste to znovu";
        case TFailureCause::fcOther:
            break;
    }
    return "zkontrolujte disk a zkuste to znovu";
}

std::string FailureMessage(const std::string& subject, TFailureCause cause,
                           const std::string& detail) {
    return subject + ": " + FailureReason(cause, detail);
}

std::string FailureReason(TFailureCause cause, const std::string& detail) {
    std::string text;
    // For fcOther the detail replaces the clause, since the general text would only blur it. For
    // any other cause it follows in parentheses, and with an empty detail the clause stands alone.
    if (cause == TFailureCause::fcOther && !detail.empty())
        text = detail;
    else
        text = CauseText(cause) + (detail.empty() ? "" : " (" + detail + ")");
    return text + "; " + RemedyText(cause);
}

std::string SqliteFailureMessage(const std::string& subject, int code, int systemError) {
    const TFailureCause cause = CauseOfSqliteError(code, systemError);
    // A recognised cause explains itself, so neither the code nor a detail is shown.
    if (cause != TFailureCause::fcOther) return FailureMessage(subject, cause);
    return FailureMessage(
        subject, cause,
        systemError != 0 ? SystemErrorText(systemError) + " (SQLite " + std::to_string(code) + ")"
                         : SqliteErrorText(code));
}

std::string SystemFailureMessage(const std::string& subject, int error) {
    const TFailureCause cause = CauseOfSystemError(error);
    // A file where a folder should be is a path that does not lead where it should; the
    // system's own wording tells the two apart.
    return FailureMessage(
        subject, cause,
        cause == TFailureCause::fcOther || error == ENOTDIR ? SystemErrorText(error) : "");
}

std::string PathFailureMessage(const std::string& subject, const std::string& path, int error) {
    // Just ENOENT leaves open which part of the path is missing; other errors need no look at the
    // disk.
    if (error != ENOENT) return SystemFailureMessage(subject, error);
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path missing;
    // Climbs from the file's folder until one exists, so missing ends as the topmost absent
    // folder. With only /data present, /data/a/b/x.db passes /data/a/b and stops with /data/a. The
    // path is made absolute first, so that a relative one has parents to climb, and the error_code
    // overloads report a failure without throwing a filesystem_error while the message is being
    // built.
    for (fs::path folder = fs::absolute(path, ec).parent_path();
         !folder.empty() && !fs::exists(folder, ec); folder = folder.parent_path()) {
        missing = folder;
        // The root folder is its own parent; without this break an absent root would loop forever.
        if (folder == folder.parent_path()) break;
    }
    if (!missing.empty())
        return subject + ": složka \"" + missing.string() +
               "\" neexistuje; vytvořte ji, nebo zadejte jinou cestu";
    // No folder was found missing, so the file itself is.
    return subject + ": soubor neexistuje; zkontrolujte jeho název a složku";
}

namespace {

// The values of these two categories can be read as errno numbers; a value from another category
// would be looked up under a wrong meaning.
bool IsSystemCategory(const std::error_code& code) {
    return code.category() == std::system_category() || code.category() == std::generic_category();
}

std::string FilesystemMessage(const std::filesystem::filesystem_error& error) {
    std::string subject = "Soubor nebo složku";
    // An operation on one path leaves path2 empty, and both may be empty, so each is added when
    // present and the sentence still closes with its verb.
    if (!error.path1().empty()) subject += " \"" + error.path1().string() + "\"";
    if (!error.path2().empty()) subject += " (a \"" + error.path2().string() + "\")";
    subject += " nelze zpracovat";
    if (IsSystemCategory(error.code())) return SystemFailureMessage(subject, error.code().value());
    return FailureMessage(subject, TFailureCause::fcOther, "chyba systému souborů");
}

}  // namespace

// The order of the tests matters. The program's own exceptions come first because their message is
// already finished, and filesystem_error comes before its base class system_error, which would
// lose the paths.
std::string UserMessage(const std::exception& error) {
    if (dynamic_cast<const Exception*>(&error)) return error.what();
    if (const auto* fs = dynamic_cast<const std::filesystem::filesystem_error*>(&error))
        return FilesystemMessage(*fs);
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        if (IsSystemCategory(system->code()))
            return SystemFailureMessage("Operace se souborem selhala", system->code().value());
        return FailureMessage("Operace se souborem selhala", TFailureCause::fcOther,
                              "chyba čtení nebo zápisu");
    }
    // Also catches std::bad_array_new_length, which derives from bad_alloc.
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return FailureMessage("Operaci nelze dokončit", TFailureCause::fcNoMemory);
    if (dynamic_cast<const std::logic_error*>(&error))
        return std::string("Vnitřní chyba programu (") + error.what() + "); ohlaste ji prosím";
    return error.what();
}

// Finer than the causes: a folder in place of a file or a name too long has its own words here,
// while both are fcOther above. An unlisted number is shown as such, so that it can still be
// looked up.
std::string SystemErrorText(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return "přístup odepřen";
        case EROFS:
            return "systém souborů je jen pro čtení";
        case ENOENT:
            return "soubor neexistuje";
        case EEXIST:
            return "soubor už existuje";
        case ENOTDIR:
            return "část cesty není složka";
        case EISDIR:
            return "je to složka";
        case ENAMETOOLONG:
            return "příliš dlouhý název";
        case ELOOP:
            return "příliš mnoho symbolických odkazů";
        case EBUSY:
        // On Linux EWOULDBLOCK equals EAGAIN, so a separate case for EAGAIN would not compile
        // there.
        case EWOULDBLOCK:
            return "soubor používá jiný program";
        case EXDEV:
            return "přesun mezi systémy souborů";
        case ENOSPC:
        case EDQUOT:
            return "na disku není místo";
        case ENOLCK:
            return "systém souborů nepodporuje zámky";
        case EIO:
            return "chyba čtení nebo zápisu";
        case EBADF:
            return "soubor není otevřen pro zápis";
        case EMFILE:
        case ENFILE:
            return "příliš mnoho otevřených souborů";
        case ENOMEM:
            return "nedostatek paměti";
        case EPIPE:
            return "výstup byl uzavřen";
        default:
            return "chyba systému " + std::to_string(error);
    }
}

std::string SqliteErrorText(int code) {
    std::string text;
    switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_READONLY:
        case SQLITE_FULL:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_NOMEM:
            // None of these codes consults the system error, so 0 can stand for it.
            // SQLITE_CANTOPEN is worded apart, because with 0 it would come back as a missing
            // file.
            text = CauseText(CauseOfSqliteError(code, 0));
            break;
        case SQLITE_IOERR:
            text = "chyba čtení nebo zápisu";
            break;
        case SQLITE_CANTOPEN:
            text = "soubor nelze otevřít";
            break;
        case SQLITE_PERM:
        case SQLITE_AUTH:
            text = "přístup odepřen";
            break;
        case SQLITE_NOLFS:
            text = "soubor je pro tento systém příliš velký";
            break;
        case SQLITE_TOOBIG:
            text = "hodnota je příliš velká";
            break;
        case SQLITE_CONSTRAINT:
            text = "porušení pravidel tabulky";
            break;
        case SQLITE_ERROR:
            text = "chyba příkazu";
            break;
        default:
            text = "chyba";
    }
    // The low byte chose the words, but the full code is shown: 2067 reads "porušení pravidel
    // tabulky (SQLite 2067)".
    return text + " (SQLite " + std::to_string(code) + ")";
}

// Checks nothing itself; the caller must have found that both variables are unset.
std::string NoDisplayMessage() {
    return "Okno nelze zobrazit: není k dispozici grafické prostředí (proměnné DISPLAY ani "
           "WAYLAND_DISPLAY nejsou nastaveny); spusťte program v grafickém sezení, nebo použijte "
           "davkovna-cli";
}
