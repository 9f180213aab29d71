#include "app/NotchSetting.h"

#include <cmath>
#include <cstdlib>

#include "app/Modes.h"
#include "panel/NotchGeometry.h"
#include "sampling/NumberText.h"

namespace lm {

namespace {

// A value from the environment or the settings file, shown in one short line: control
// characters (a line feed, a terminal escape) as "?", a long value cut after 40 bytes.
std::string shownValue(std::string_view value) {
    constexpr std::size_t kMost = 40;
    std::string shown;
    for (const char c : value.substr(0, kMost)) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte == 0x7f ? '?' : c;
    }
    if (value.size() > kMost) {
        // Never half a character: continuation bytes go, then the byte that began them.
        while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xc0) == 0x80)
            shown.pop_back();
        if (!shown.empty() && static_cast<unsigned char>(shown.back()) >= 0xc0)
            shown.pop_back();
        shown += "\u2026";
    }
    return shown;
}

}  // namespace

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
            line += shownValue(*given.value);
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
            err.write("ledgemeter: notch konnte nicht gespeichert werden (Einstellungsdatei nicht "
                      "schreibbar)\n");
            return 1;
        }
        out.write("notch=none gespeichert: kein HUD, nur das Symbol in der Leiste\n");
        return 0;
    }
    const std::optional<Size> size = parseNotchSize(value);
    if (!size) {
        err.write("ledgemeter: --set-notch erwartet BREITExH\u00d6HE in Punkten (z. B. 200x32) "
                  "oder none, nicht \u201e" + value + "\u201c\n");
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
