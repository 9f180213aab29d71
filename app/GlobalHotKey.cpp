#include "app/GlobalHotKey.h"

#include "platform/StatusItem.h"

namespace lm::GlobalHotKey {

std::string menuKey(const KeyCombination& combination) {
    return std::string(combination.key);
}

unsigned menuModifiers(const KeyCombination& combination) {
    static constexpr struct {
        unsigned key, menu;
    } kNames[] = {
        {KeyCombination::Control, MenuModifier::Control},
        {KeyCombination::Alt, MenuModifier::Option},
        {KeyCombination::Shift, MenuModifier::Shift},
        {KeyCombination::Super, MenuModifier::Command},
    };
    unsigned mask = 0;
    for (const auto& name : kNames) {
        if (combination.modifiers & name.key)
            mask |= name.menu;
    }
    return mask;
}

}  // namespace lm::GlobalHotKey
