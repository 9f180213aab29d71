#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Font.h"

namespace lm {

// Modifier flags of a menu item's key equivalent, in the menu framework's own encoding.
namespace MenuModifier {
inline constexpr unsigned Shift = 0x20000;
inline constexpr unsigned Control = 0x40000;
inline constexpr unsigned Option = 0x80000;
inline constexpr unsigned Command = 0x100000;
}  // namespace MenuModifier

class MenuItem {
  public:
    virtual ~MenuItem() = default;
    virtual std::string title() const = 0;
    virtual bool isSeparator() const = 0;

    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    // The check mark: on or off. An item shows a check box once it has been given a state.
    virtual void setState(bool on) = 0;
    virtual bool state() const = 0;

    virtual void setKeyEquivalent(const std::string& key) = 0;
    virtual std::string keyEquivalent() const = 0;
    virtual void setKeyEquivalentModifierMask(unsigned mask) = 0;
    virtual unsigned keyEquivalentModifierMask() const = 0;

    // The action together with its target; an item without one does nothing when chosen.
    virtual void setAction(std::function<void()> action) = 0;
    virtual bool hasAction() const = 0;
};

class Menu {
  public:
    virtual ~Menu() = default;
    // An item with a key equivalent starts with the Command modifier.
    virtual std::shared_ptr<MenuItem> addItem(const std::string& title,
                                              const std::string& keyEquivalent) = 0;
    virtual void addSeparator() = 0;
    virtual std::size_t itemCount() const = 0;
    virtual std::shared_ptr<MenuItem> itemAt(std::size_t index) const = 0;
    // Called synchronously each time the menu is about to open, before it is shown.
    virtual void setWillOpenHandler(std::function<void()> handler) = 0;
};

// A named image of the desktop's icon set.
struct StatusImage {
    std::string name;
    std::string accessibilityDescription;
    // Drawn in the bar's own text colour rather than its own colours.
    bool isTemplate = false;
};

enum class ImagePosition { ImageOnly, ImageLeading };

// The visible part of a status item: icon, tool tip and an optional text beside the icon.
class StatusButton {
  public:
    virtual ~StatusButton() = default;
    virtual void setImage(const std::optional<StatusImage>& image) = 0;
    virtual std::optional<StatusImage> image() const = 0;
    virtual void setImagePosition(ImagePosition position) = 0;
    virtual void setToolTip(const std::string& text) = 0;
    virtual void setTitle(const std::string& text) = 0;
    virtual void setAttributedTitle(const std::string& text, const FontDescription& font) = 0;
};

class StatusItem {
  public:
    virtual ~StatusItem() = default;
    // May be absent: then nothing of the item is visible but its menu.
    virtual StatusButton* button() = 0;
    virtual void setMenu(std::shared_ptr<Menu> menu) = 0;
    // What a primary click on the item does where the host asks the item (some hosts open
    // the menu themselves); without a handler such a click does nothing.
    virtual void setActivateHandler(std::function<void()> handler) = 0;
};

// The desktop's tray.
class StatusBar {
  public:
    virtual ~StatusBar() = default;
    // An item whose width follows its content.
    virtual std::unique_ptr<StatusItem> statusItemWithVariableLength() = 0;
    virtual std::shared_ptr<Menu> makeMenu() = 0;
    // A symbol of the desktop's icon set, or nothing when it has no such symbol.
    virtual std::optional<StatusImage> systemSymbolImage(const std::string& name,
                                                         const std::string& description) = 0;
};

}  // namespace lm
