#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Environment.h"
#include "platform/Geometry.h"
#include "platform/Settings.h"

namespace lm {

// The settings key that holds the notch, "WIDTHxHEIGHT" in points or kNoNotch.
inline constexpr const char* kNotchKey = "notch";
// The value (of the key or of LEDGEMETER_NOTCH) that asks for no notch: no HUD at all.
inline constexpr const char* kNoNotch = "none";
// Where nothing says where the notch is: a virtual one at the top centre of the primary
// screen. A Linux machine almost never reports a notch, and without one the HUD would be
// out of reach from the first start on.
inline constexpr Size kVirtualNotch{200, 32};

// "WIDTHxHEIGHT" in points, both finite and positive; anything else is absent.
std::optional<Size> parseNotchSize(std::string_view text);

// Where the notch is: LEDGEMETER_NOTCH for this run, else the stored key, else what the
// machine reports (`detect` is asked only when neither is given), else kVirtualNotch.
// kNoNotch in either place means no notch. A malformed value, or a size the notch rule
// (isUsableNotch) refuses, counts as not given, so a typo in one place never hides the
// others; each such value adds one line (line feed included) to `refused` when given.
std::optional<Size> chooseNotch(const Environment& environment, const Settings& settings,
                                const std::function<std::optional<Size>()>& detect,
                                std::vector<std::string>* refused = nullptr);

// `--set-notch VALUE`: stores a size or, with "none", that no HUD is wanted; one line on
// `out` says what is stored. Returns the exit status: 0, 2 for a malformed value or a size
// the notch rule refuses (one line on `err`), 1 when the store cannot be written.
int setNotchSetting(const std::string& value, Settings& settings, TextSink& out, TextSink& err);

}  // namespace lm
