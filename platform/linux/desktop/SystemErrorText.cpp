#include "platform/linux/desktop/SystemErrorText.h"

#include <cerrno>
#include <utility>

namespace lm {

namespace {

// The reasons a file, a folder or a display connection fails for in practice; the wording
// follows the C library's own German translation.
constexpr std::pair<int, const char*> kTexts[] = {
    {EPERM, "Die Operation ist nicht erlaubt"},
    {ENOENT, "Datei oder Verzeichnis nicht gefunden"},
    {EINTR, "Unterbrochener Systemaufruf"},
    {EIO, "Eingabe-/Ausgabefehler"},
    {ENXIO, "Kein solches Ger\u00e4t oder keine solche Adresse"},
    {EBADF, "Ung\u00fcltiger Dateideskriptor"},
    {EAGAIN, "Die Ressource ist zur Zeit nicht verf\u00fcgbar"},
    {ENOMEM, "Nicht gen\u00fcgend Hauptspeicher verf\u00fcgbar"},
    {EACCES, "Keine Berechtigung"},
    {EBUSY, "Das Ger\u00e4t oder die Ressource ist belegt"},
    {EEXIST, "Die Datei existiert bereits"},
    {EXDEV, "Ung\u00fcltige Verkn\u00fcpfung \u00fcber Ger\u00e4tegrenzen hinweg"},
    {ENODEV, "Kein passendes Ger\u00e4t gefunden"},
    {ENOTDIR, "Ist kein Verzeichnis"},
    {EISDIR, "Ist ein Verzeichnis"},
    {EINVAL, "Das Argument ist ung\u00fcltig"},
    {ENFILE, "Zu viele offene Dateien im System"},
    {EMFILE, "Zu viele offene Dateien"},
    {ETXTBSY, "Die Programmdatei ist in Benutzung"},
    {EFBIG, "Die Datei ist zu gro\u00df"},
    {ENOSPC, "Auf dem Ger\u00e4t ist kein Speicherplatz mehr verf\u00fcgbar"},
    {EROFS, "Das Dateisystem ist nur lesbar"},
    {EMLINK, "Zu viele Verkn\u00fcpfungen"},
    {EPIPE, "Die Gegenseite hat die Verbindung geschlossen"},
    {ENAMETOOLONG, "Der Dateiname ist zu lang"},
    {ENOTEMPTY, "Das Verzeichnis ist nicht leer"},
    {ELOOP, "Zu viele Ebenen aus symbolischen Verkn\u00fcpfungen"},
    {ECONNREFUSED, "Der Verbindungsaufbau wurde abgelehnt"},
    {ECONNRESET, "Die Verbindung wurde von der Gegenseite zur\u00fcckgesetzt"},
    {ETIMEDOUT, "Die Wartezeit f\u00fcr die Verbindung ist abgelaufen"},
    {EDQUOT, "Der zugewiesene Plattenplatz (Quota) ist \u00fcberschritten"},
};

}  // namespace

std::string systemErrorText(int error) {
    for (const auto& [number, text] : kTexts) {
        if (number == error)
            return text;
    }
    return "Systemfehler " + std::to_string(error);
}

}  // namespace lm
