#include "app/NotchSetting.h"

#include <cmath>
#include <cstdlib>

#include "app/Modes.h"
#include "panel/NotchGeometry.h"
#include "sampling/NumberText.h"
#include "sampling/Utf8.h"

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
                                const std::function<std::optional<Size>()>& detect,
                                std::vector<std::string>* refused) {
    struct Given {
        std::optional<std::string> value;
        const char* where;
    };
    for (const Given& given : {Given{environment.get("LEDGEMETER_NOTCH"), "LEDGEMETER_NOTCH="},
                               Given{settings.stringForKey(kNotchKey), "gespeicherte notch="}}) {
        if (!given.value)
            continue;
        if (*given.value == kNoNotch)
            return std::nullopt;
        const std::optional<Size> size = parseNotchSize(*given.value);
        if (size && isUsableNotch(*size))
            return size;
        if (refused) {
            std::string line = "ledgemeter: ";
            line += given.where;
            // A line feed (GKeyFile unescapes \n) or a terminal escape must not reach the
            // terminal, nor a value of any length.
            line += text::printableLine(*given.value, 40);
            line += " nicht beachtet: erwartet BREITExH\u00d6HE, ";
            line += usableNotchText();
            line += '\n';
            refused->push_back(std::move(line));
        }
    }
    if (detect) {
        if (std::optional<Size> detected = detect())
            return detected;
    }
    return kVirtualNotch;
}

int setNotchSetting(const std::string& value, Settings& settings, TextSink& out, TextSink& err) {
    if (value == kNoNotch) {
        if (!settings.setString(kNotchKey, kNoNotch)) {
            err.write(
                "ledgemeter: notch konnte nicht gespeichert werden (Einstellungsdatei nicht "
                "schreibbar)\n");
            return 1;
        }
        out.write("notch=none gespeichert: kein HUD, nur das Symbol in der Leiste\n");
        return 0;
    }
    const std::optional<Size> size = parseNotchSize(value);
    if (!size) {
        err.write(
            "ledgemeter: --set-notch erwartet BREITExH\u00d6HE in Punkten (z. B. 200x32) "
            "oder none, nicht \u201e" +
            value + "\u201c\n");
        return 2;
    }
    if (!isUsableNotch(*size)) {
        std::string line = "ledgemeter: --set-notch: \u201e";
        line += value;
        line += "\u201c ist keine brauchbare Notch (";
        line += usableNotchText();
        line += ")\n";
        err.write(line);
        return 2;
    }
    if (!settings.setString(kNotchKey, value)) {
        err.write(
            "ledgemeter: notch konnte nicht gespeichert werden (Einstellungsdatei nicht "
            "schreibbar)\n");
        return 1;
    }
    out.write("notch=" + value + " gespeichert\n");
    return 0;
}

void runSetNotch(const std::string& value, const System& system) {
    std::unique_ptr<Settings> settings = system.settings(system.environment);
    std::exit(setNotchSetting(value, *settings, system.out, system.err));
}

}  // namespace lm
