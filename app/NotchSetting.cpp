#include "app/NotchSetting.h"

#include <cmath>
#include <cstdlib>

#include "app/Modes.h"
#include "sampling/NumberText.h"

namespace lm {

std::optional<Size> parseNotchSize(std::string_view text) {
    const auto sep = text.find('x');
    if (sep == std::string_view::npos || text.find('x', sep + 1) != std::string_view::npos)
        return std::nullopt;
    double width = 0;
    double height = 0;
    if (!text::parseDouble(text.substr(0, sep), width) ||
        !text::parseDouble(text.substr(sep + 1), height))
        return std::nullopt;
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
        return std::nullopt;
    return Size{width, height};
}

std::optional<Size> chooseNotch(const Environment& environment, const Settings& settings,
                                const std::function<std::optional<Size>()>& detect) {
    for (const std::optional<std::string>& given :
         {environment.get("LEDGEMETER_NOTCH"), settings.stringForKey(kNotchKey)}) {
        if (given) {
            if (std::optional<Size> size = parseNotchSize(*given))
                return size;
        }
    }
    return detect ? detect() : std::nullopt;
}

int setNotchSetting(const std::string& value, Settings& settings, TextSink& out, TextSink& err) {
    if (value == "none") {
        if (!settings.removeKey(kNotchKey)) {
            err.write("ledgemeter: notch konnte nicht entfernt werden (Einstellungsdatei nicht "
                      "schreibbar)\n");
            return 1;
        }
        out.write("notch entfernt: die Notch kommt aus LEDGEMETER_NOTCH oder der Erkennung\n");
        return 0;
    }
    if (!parseNotchSize(value)) {
        err.write("ledgemeter: --set-notch erwartet BREITExH\u00d6HE in Punkten (z. B. 200x32) "
                  "oder none, nicht \u201e" + value + "\u201c\n");
        return 2;
    }
    if (!settings.setString(kNotchKey, value)) {
        err.write("ledgemeter: notch konnte nicht gespeichert werden (Einstellungsdatei nicht "
                  "schreibbar)\n");
        return 1;
    }
    out.write("notch=" + value + " gespeichert\n");
    return 0;
}

void runSetNotch(const std::string& value) {
    const Environment& environment = processEnvironment();
    std::unique_ptr<Settings> settings = makeUserSettings(environment);
    std::exit(setNotchSetting(value, *settings, standardOutput(), standardError()));
}

}  // namespace lm
