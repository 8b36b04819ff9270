#pragma once
// Czech wording of the operating system's error numbers that reach the program's messages (the
// C library's own texts are English unless its Czech catalogue happens to be installed).

#include <cerrno>
#include <string>

inline std::string SystemErrorText(int error) {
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
        case EWOULDBLOCK:
            return "soubor používá jiný program";
        case EXDEV:
            return "přesun mezi systémy souborů";
        case ENOSPC:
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
        default:
            return "chyba systému " + std::to_string(error);
    }
}
