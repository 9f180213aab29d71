#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Environment.h"
#include "platform/Geometry.h"
#include "platform/Settings.h"

namespace lm {

// The settings key that holds the notch, "WIDTHxHEIGHT" in points.
inline constexpr const char* kNotchKey = "notch";

// "WIDTHxHEIGHT" in points, both finite and positive; anything else is absent.
std::optional<Size> parseNotchSize(std::string_view text);

// Where the notch is: LEDGEMETER_NOTCH for this run, else the stored key, else what the
// machine reports (`detect` is asked only when neither is given). A malformed value counts
// as not given, so a typo in one place never hides the others.
std::optional<Size> chooseNotch(const Environment& environment, const Settings& settings,
                                const std::function<std::optional<Size>()>& detect);

// `--set-notch VALUE`: stores a size or, with "none", removes the key; one line on `out`
// says what is stored. Returns the exit status: 0, 2 for a malformed value (one line on
// `err`), 1 when the store cannot be written.
int setNotchSetting(const std::string& value, Settings& settings, TextSink& out, TextSink& err);

}  // namespace lm
