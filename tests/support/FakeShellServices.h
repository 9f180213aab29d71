#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/HotKeyService.h"
#include "platform/LoginService.h"

namespace lm::test {

// Records every call in order and fails the steps it is told to fail.
class FakeHotKeyService final : public HotKeyService {
  public:
    Status installStatus = 0;
    Status registerStatus = 0;
    std::vector<std::string> calls;
    HandlerFunction function = nullptr;
    void* userData = nullptr;
    std::vector<EventType> types;
    std::uint32_t keyCode = 0, modifiers = 0;
    HotKeyId id;
    int handlers = 0, registrations = 0;
    bool bound = true;  // what isBound answers
    std::function<void()> onRegister;  // runs when a combination is registered

    Status installHandler(HandlerFunction f, const EventType* t, std::uint32_t n, void* data,
                          HandlerRef* out) override {
        calls.push_back("install");
        if (installStatus != 0)
            return installStatus;
        function = f;
        userData = data;
        types.assign(t, t + n);
        *out = 7;
        ++handlers;
        return 0;
    }
    Status registerHotKey(std::uint32_t code, std::uint32_t mods, HotKeyId hid, std::uint32_t,
                          RegistrationRef* out) override {
        calls.push_back("register");
        if (onRegister)
            onRegister();
        if (registerStatus != 0)
            return registerStatus;
        keyCode = code;
        modifiers = mods;
        id = hid;
        *out = 9;
        ++registrations;
        return 0;
    }
    bool isBound(RegistrationRef) const override { return bound; }
    void unregisterHotKey(RegistrationRef ref) override {
        calls.push_back("unregister " + std::to_string(ref));
        --registrations;
    }
    void removeHandler(HandlerRef ref) override {
        calls.push_back("remove " + std::to_string(ref));
        --handlers;
        function = nullptr;
    }
    // What the system does on a press: the installed handler, if any, gets its user data.
    Status press() { return function ? function(userData) : -1; }
};

// A login service with scripted statuses and outcomes.
class FakeLoginService final : public LoginService {
  public:
    int current = 0;
    int afterRegister = 1;
    std::optional<LoginError> registerError;
    std::optional<LoginError> unregisterError;
    std::vector<std::string> calls;
    int status() const override { return current; }
    std::optional<LoginError> registerApp() override {
        calls.push_back("register");
        if (registerError)
            return registerError;
        current = afterRegister;
        return std::nullopt;
    }
    std::optional<LoginError> unregisterApp() override {
        calls.push_back("unregister");
        if (unregisterError)
            return unregisterError;
        current = 0;
        return std::nullopt;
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
