/*
 * Decides which intake addresses may go to the mail opener, builds the opener's argument list and
 * words the German messages for each way the hand-off can fail.
 */
#include "export/mailto.h"

#include "platform/codepage/codepage.h"

namespace vok {

bool mailAddressAllowed(std::string_view address) {
    for (const char c : address) {
        // A byte outside ASCII is never in these ranges, so it fails. An empty address passes,
        // because the loop never runs.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '%' || c == '+' ||
                        c == '-' || c == '@';
        if (!ok) return false;
    }
    return true;
}

std::vector<std::string> mailCommand(std::string_view address) {
    // The address travels as a single argument of its own, so nothing in it is split into further
    // words.
    return {"xdg-open", "mailto:" + std::string(address)};
}

std::string mailAddressRefusedText(std::string_view address) {
    return "Die Email-Adresse  [" + plat::oemToUtf8(address) +
           "]  enthält unzulässige Zeichen !\n"
           "Erlaubt sind Buchstaben, Ziffern und  . _ % + - @  (keine Leerzeichen).\n"
           "Bitte die Adresse unter Parameter berichtigen.";
}

std::string mailOpenerMissingText() {
    return "Das Email-Programm kann nicht gestartet werden:\n"
           "das Programm xdg-open ist nicht installiert.";
}

std::string mailStartFailedText(int err) {
    return "Das Email-Programm kann nicht gestartet werden:\n"
           "xdg-open ließ sich nicht ausführen (Fehler " +
           std::to_string(err) + ").";
}

std::string mailOpenerFailedText(int exitCode) {
    return "Das Email-Programm konnte nicht geöffnet werden:\n"
           "xdg-open meldet Fehler " +
           std::to_string(exitCode) + " (ist ein Email-Programm eingerichtet?).";
}

}  // namespace vok
