#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/HotKeyService.h"
#include "platform/LoginService.h"

namespace lm::test {

// Binds what it is asked to, or refuses with the reason it is given; a press reaches the
// callback of the binding that lives.
class FakeHotKeyService final : public HotKeyService {
  public:
    std::optional<std::string> refusal;  // bind fails with this reason when set
    bool bound = true;                   // what a binding's isBound answers
    std::function<void()> onBind;        // runs when a combination is asked for
    std::string key;                     // the last combination bound
    unsigned modifiers = 0;
    int bindings = 0;  // how many live

    Result<std::unique_ptr<HotKeyBinding>> bind(const KeyCombination& combination,
                                                std::function<void()> pressed) override {
        if (onBind)
            onBind();
        if (refusal)
            return Error{*refusal};
        key = combination.key;
        modifiers = combination.modifiers;
        pressed_ = std::move(pressed);
        ++bindings;
        return std::unique_ptr<HotKeyBinding>(std::make_unique<Binding>(*this));
    }
    // What the system does on a press: false when no binding lives.
    bool press() {
        if (!pressed_)
            return false;
        pressed_();
        return true;
    }

  private:
    class Binding final : public HotKeyBinding {
      public:
        explicit Binding(FakeHotKeyService& service) : service_(service) {}
        ~Binding() override {
            --service_.bindings;
            service_.pressed_ = nullptr;
        }
        bool isBound() const override { return service_.bound; }

      private:
        FakeHotKeyService& service_;
    };
    std::function<void()> pressed_;
};

// A login service with scripted statuses and outcomes.
class FakeLoginService final : public LoginService {
  public:
    AutostartState current = AutostartState::NoEntry;
    AutostartState afterRegister = AutostartState::Enabled;
    // The reason a call fails with, when set; a refused registration comes as GLib file error 2.
    std::optional<std::string> registerError;
    std::optional<std::string> unregisterError;
    std::vector<std::string> calls;
    AutostartState status() const override { return current; }
    Result<> registerApp() override {
        calls.push_back("register");
        if (registerError)
            return Error{*registerError, "g-file-error-quark", 2};
        current = afterRegister;
        return {};
    }
    Result<> unregisterApp() override {
        calls.push_back("unregister");
        if (unregisterError)
            return Error{*unregisterError};
        current = AutostartState::NoEntry;
        return {};
    }
};

class FakeDialogs final : public Dialogs {
  public:
    int runModalAlert(const AlertContent& alert) override {
        calls.push_back("alert");
        alerts.push_back(alert);
        return 1000;
    }
    void orderFrontStandardAboutPanel(const AboutPanelOptions& options) override {
        calls.push_back("about");
        about = options;
    }
    void activateIgnoringOtherApps() override { calls.push_back("activate"); }
    void abortModal() override { calls.push_back("abortModal"); }

    std::vector<std::string> calls;
    std::vector<AlertContent> alerts;
    std::optional<AboutPanelOptions> about;
};

}  // namespace lm::test
