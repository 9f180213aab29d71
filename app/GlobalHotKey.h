#pragma once

#include <string>

#include "platform/HotKeyService.h"

namespace lm::GlobalHotKey {

// The program's one system-wide key, Alt+Super+N: it toggles the HUD, and the menu names it
// beside the item that does the same.
inline constexpr KeyCombination kToggleHud{"n", KeyCombination::Alt | KeyCombination::Super};

// The key equivalent a menu item shows for `combination`: its key, and its modifiers in the
// menu's bits (Alt is the menu's Option, Super its Command).
std::string menuKey(const KeyCombination& combination);
unsigned menuModifiers(const KeyCombination& combination);

}  // namespace lm::GlobalHotKey
