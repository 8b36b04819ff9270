/*
 * Maps an errno value to a short Czech phrase, in lower case and without a full stop so that it
 * fits inside a longer message.
 */
#pragma once
// Czech wording of the operating system's error numbers that reach the engine's messages.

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
        // A number without its own case still gives usable text, since the number itself is
        // appended.
        default:
            return "chyba systému " + std::to_string(error);
    }
}
