#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/StatusItem.h"

namespace lm::test {

class FakeMenuItem final : public MenuItem {
  public:
    FakeMenuItem(std::string title, bool separator)
        : title_(std::move(title)), separator_(separator) {}
    std::string title() const override { return title_; }
    bool isSeparator() const override { return separator_; }
    void setEnabled(bool e) override { enabled = e; }
    bool isEnabled() const override { return enabled; }
    void setState(bool on) override { stateValue = on; }
    bool state() const override { return stateValue.value_or(false); }
    void setKeyEquivalent(const std::string& k) override { key = k; }
    std::string keyEquivalent() const override { return key; }
    void setKeyEquivalentModifierMask(unsigned m) override { mask = m; }
    unsigned keyEquivalentModifierMask() const override { return mask; }
    void setAction(std::function<void()> a) override { action = std::move(a); }
    bool hasAction() const override { return static_cast<bool>(action); }
    // What a click does: enabled items with an action run it.
    void click() {
        if (enabled && action)
            action();
    }

    bool enabled = true;
    std::optional<bool> stateValue;  // never set: no mark at all
    std::string key;
    unsigned mask = 0;
    std::function<void()> action;

  private:
    std::string title_;
    bool separator_;
};

class FakeMenu final : public Menu {
  public:
    std::shared_ptr<MenuItem> addItem(const std::string& title, const std::string& key) override {
        auto item = std::make_shared<FakeMenuItem>(title, false);
        if (!key.empty()) {
            item->key = key;
            item->mask = MenuModifier::Command;
        }
        items.push_back(item);
        return item;
    }
    void addSeparator() override { items.push_back(std::make_shared<FakeMenuItem>("", true)); }
    std::size_t itemCount() const override { return items.size(); }
    std::shared_ptr<MenuItem> itemAt(std::size_t i) const override { return items.at(i); }
    void setWillOpenHandler(std::function<void()> h) override { willOpen = std::move(h); }
    // What the desktop does when the user opens the menu.
    void open() {
        if (willOpen)
            willOpen();
    }
    FakeMenuItem& item(const std::string& title) {
        for (auto& i : items)
            if (i->title() == title)
                return *i;
        throw std::out_of_range(title);
    }

    std::vector<std::shared_ptr<FakeMenuItem>> items;
    std::function<void()> willOpen;
};

class FakeStatusItem final : public StatusItem, public StatusButton {
  public:
    explicit FakeStatusItem(bool withButton) : withButton_(withButton) {}
    StatusButton* button() override { return withButton_ ? this : nullptr; }
    void setMenu(std::shared_ptr<Menu> m) override {
        menu = std::dynamic_pointer_cast<FakeMenu>(m);
    }
    void setActivateHandler(std::function<void()> h) override { activate = std::move(h); }
    void setImage(const std::optional<StatusImage>& i) override { img = i; }
    std::optional<StatusImage> image() const override { return img; }
    void setImagePosition(ImagePosition p) override { position = p; }
    void setToolTip(const std::string& t) override { toolTip = t; }
    void setTitle(const std::string& t) override {
        title = t;
        font.reset();
        ++titleWrites;
    }
    void setAttributedTitle(const std::string& t, const FontDescription& f) override {
        title = t;
        font = f;
        ++titleWrites;
    }

    std::shared_ptr<FakeMenu> menu;
    std::function<void()> activate;
    std::optional<StatusImage> img;
    std::optional<ImagePosition> position;
    std::string toolTip;
    std::string title;
    std::optional<FontDescription> font;
    int titleWrites = 0;

  private:
    bool withButton_;
};

class FakeStatusBar final : public StatusBar {
  public:
    std::unique_ptr<StatusItem> statusItemWithVariableLength() override {
        auto item = std::make_unique<FakeStatusItem>(withButton);
        last = item.get();
        return item;
    }
    std::shared_ptr<Menu> makeMenu() override { return std::make_shared<FakeMenu>(); }
    std::optional<StatusImage> systemSymbolImage(const std::string& name,
                                                 const std::string& description) override {
        if (!hasSymbols)
            return std::nullopt;
        return StatusImage{name, description, false};
    }

    bool withButton = true;
    bool hasSymbols = true;
    FakeStatusItem* last = nullptr;  // owned by whoever asked for it
};

}  // namespace lm::test
