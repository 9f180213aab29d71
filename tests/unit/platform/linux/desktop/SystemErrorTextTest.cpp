#include "platform/linux/desktop/SystemErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace lm {
namespace {

TEST(SystemErrorText, NamesTheReasonInGermanWhateverTheLocale) {
    struct Case {
        int error;
        const char* text;
    };
    const Case cases[] = {
        {ENOENT, "Datei oder Verzeichnis nicht gefunden"},
        {EACCES, "Keine Berechtigung"},
        {ENOTDIR, "Ist kein Verzeichnis"},
        {ENOSPC, "Auf dem Ger\u00e4t ist kein Speicherplatz mehr verf\u00fcgbar"},
        {4095, "Systemfehler 4095"},
        {0, "Systemfehler 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(systemErrorText(c.error), c.text) << c.error;
}

// Every reason a settings file, an autostart entry or a snapshot can fail for has words of
// its own, not only a number.
TEST(SystemErrorText, EveryFileFailureHasItsOwnText) {
    const int fileErrors[] = {EPERM,  ENOENT, EIO,    EACCES, EEXIST,       ENOTDIR, EISDIR,
                              EINVAL, ENFILE, EMFILE, EFBIG,  ENOSPC,       EROFS,   ELOOP,
                              EBUSY,  EXDEV,  EDQUOT, ETXTBSY, ENAMETOOLONG, ENOMEM};
    for (int error : fileErrors)
        EXPECT_EQ(systemErrorText(error).find("Systemfehler"), std::string::npos) << error;
}

}  // namespace
}  // namespace lm
