#pragma once

#include <string>

#include "platform/Environment.h"
#include "platform/LoginService.h"

namespace lm {

// Launch at login as an XDG autostart entry `<configHome>/autostart/<id>.desktop`.
class XdgAutostart : public LoginService {
  public:
    // What keeps the entry from being read is said on `diagnostics`.
    XdgAutostart(std::string configHome, LoginEntry entry, std::string executable,
                 TextSink& diagnostics = standardError());

    AutostartState status() const override;
    Result<> registerApp() override;
    Result<> unregisterApp() override;

    std::string entryPath() const;

  private:
    std::string configHome_;
    LoginEntry entry_;
    std::string executable_;
    TextSink& diagnostics_;
};

// The executable behind the target of /proc/self/exe. Once the running file has been
// replaced (an upgrade, a rebuild) the kernel adds " (deleted)" to the target; the file
// now at that path is the program to start next time.
std::string executableFromLink(const std::string& target);

}  // namespace lm
