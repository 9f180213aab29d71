#include "platform/linux/dbus/PortalShortcuts.h"

#include <functional>
#include <initializer_list>
#include <utility>

#include "platform/linux/GLibHandles.h"
#include "platform/linux/dbus/SessionBus.h"
#include "sampling/Utf8.h"

namespace lm {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
constexpr const char* kRegistryInterface = "org.freedesktop.host.portal.Registry";
constexpr const char* kFallback = "bind `ledgemeter --toggle` in the compositor instead";

// The most of a text the portal chose (an error, a trigger) that a diagnostic line shows.
constexpr std::size_t kPeerTextLength = 200;

// The session's handle token, the same at every start (see createSession).
constexpr const char* kSessionToken = "ledgemeter";
// How long the portal may take to answer: a session or a listing at once, a binding after
// the desktop may have asked the user.
constexpr double kAnswerSeconds = 20;
constexpr double kChoiceSeconds = 120;

bool isCancelled(const ErrorSlot& error) {
    return error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

void unsubscribe(GDBusConnection* connection, guint& id) {
    if (id && connection)
        g_dbus_connection_signal_unsubscribe(connection, id);
    id = 0;
}

// An a{sv} holding only the handle_token.
GVariant* tokenOptions(const std::string& token) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    return g_variant_builder_end(&options);
}

class PortalHotKeyService final : public HotKeyService {
  public:
    explicit PortalHotKeyService(PortalShortcutConfig config)
        : config_(std::move(config)), cancellable_(g_cancellable_new()) {}

    ~PortalHotKeyService() override {
        stop();
        unwatchPortal();
    }
    PortalHotKeyService(const PortalHotKeyService&) = delete;
    PortalHotKeyService& operator=(const PortalHotKeyService&) = delete;

    Result<std::unique_ptr<HotKeyBinding>> bind(const KeyCombination& combination,
                                                std::function<void()> pressed) override {
        const std::string trigger = portalTrigger(combination);
        if (combination.key.empty())
            return Error{"Tastenk\u00fcrzel ohne Taste"};
        // The portal session holds one shortcut, the program's one combination.
        if (binding_)
            return Error{"Das Portal f\u00fchrt schon ein Tastenk\u00fcrzel dieses Programms"};
        const std::string address = sessionBusAddress(*config_.environment);
        if (address.empty()) {
            g_debug("no session bus, so no global shortcut portal: no hot key; %s", kFallback);
            return Error{"Ohne Sitzungsbus kein Portal f\u00fcr globale Tastenk\u00fcrzel"};
        }
        trigger_ = trigger;
        pressed_ = std::move(pressed);
        const std::uint64_t id = binding_ = nextRef_++;
        bus_ = SessionBus::shared(*config_.environment);
        std::weak_ptr<bool> alive = alive_;
        bus_->whenConnected([this, alive, id](GDBusConnection* connection) {
            if (alive.expired() || id != binding_)
                return;
            if (!connection)
                return giveUp("the session bus did not answer");
            connection_.reset(G_DBUS_CONNECTION(g_object_ref(connection)));
            watchPortal();
            begin();
        });
        return std::unique_ptr<HotKeyBinding>(std::make_unique<Binding>(*this, id));
    }

  private:
    using Answer = void (PortalHotKeyService::*)(const PortalResponse&);
    enum class State { Talking, Bound, Ended };

    // Ends the conversation when released, unless the service went first.
    class Binding final : public HotKeyBinding {
      public:
        Binding(PortalHotKeyService& service, std::uint64_t id)
            : service_(service), id_(id), alive_(service.alive_) {}
        ~Binding() override {
            if (!alive_.expired())
                service_.release(id_);
        }
        bool isBound() const override {
            return !alive_.expired() && id_ == service_.binding_ && service_.state_ == State::Bound;
        }

      private:
        PortalHotKeyService& service_;
        const std::uint64_t id_;
        const std::weak_ptr<bool> alive_;
    };

    void release(std::uint64_t id) {
        if (id != binding_ || !binding_)
            return;
        stop();
        unwatchPortal();
        binding_ = 0;
        pressed_ = nullptr;
    }

    // A conversation from the start: every call of an earlier one is cancelled by then.
    void begin() {
        state_ = State::Talking;
        cancellable_.reset(g_cancellable_new());
        registerApp();
    }

    // The portal's name is watched, not only called: a portal that leaves the bus takes the
    // binding with it, and one that comes (back) is asked.
    void watchPortal() {
        watchId_ = g_bus_watch_name_on_connection(
            connection_.get(), kPortalName, G_BUS_NAME_WATCHER_FLAGS_NONE,
            &PortalHotKeyService::onPortalAppeared, &PortalHotKeyService::onPortalVanished, this,
            nullptr);
    }
    void unwatchPortal() {
        if (watchId_)
            g_bus_unwatch_name(watchId_);
        watchId_ = 0;
        portalReported_ = false;
        portalOwner_.clear();
    }

    static void onPortalAppeared(GDBusConnection*, const gchar*, const gchar* owner,
                                 gpointer data) {
        auto* self = static_cast<PortalHotKeyService*>(data);
        self->portalOwner_ = owner;
        // The first report is the portal the conversation under way talks to (or just gave
        // up on); a conversation goes on with the portal that its first call started.
        const bool first = !std::exchange(self->portalReported_, true);
        if (!first && self->state_ == State::Ended && self->endedWith_ != owner) {
            g_debug("a global shortcut portal is on the bus: asking it for the hot key");
            self->begin();
        }
    }

    static void onPortalVanished(GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<PortalHotKeyService*>(data);
        self->portalReported_ = true;
        // The first report of a portal not running yet (it starts with our first call)
        // loses nothing.
        if (std::exchange(self->portalOwner_, "").empty() || self->state_ == State::Ended)
            return;
        self->session_.clear();  // closed with the portal
        self->giveUp("the portal left the bus; asking again when one returns");
    }

    // A program started outside a sandbox names its application to the portal itself,
    // before any other portal call; portals from before this registry reject it, which
    // changes nothing.
    void registerApp() {
        g_dbus_connection_call(
            connection_.get(), kPortalName, kPortalPath, kRegistryInterface, "Register",
            g_variant_new("(s@a{sv})", config_.appId.c_str(),
                          g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
            nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
            &PortalHotKeyService::onRegistered, this);
    }

    // Every callback below runs only while the service lives: a cancelled call reports
    // G_IO_ERROR_CANCELLED, and the signal subscriptions end in stop().
    // What a finished call left; no service when the call was cancelled (it may be gone).
    struct Finished {
        PortalHotKeyService* self = nullptr;
        VariantPtr reply;
        std::string error;  // why there is no reply, one line
    };
    static Finished finish(GObject* source, GAsyncResult* result, gpointer data) {
        ErrorSlot error;
        VariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
        if (isCancelled(error))
            return {};
        return {static_cast<PortalHotKeyService*>(data), std::move(reply),
                error ? text::printableLine(error.get()->message, kPeerTextLength) : "no answer"};
    }

    static void onRegistered(GObject* source, GAsyncResult* result, gpointer data) {
        PortalHotKeyService* self = finish(source, result, data).self;
        if (!self)
            return;
        // The portal exports the interface only where a desktop back end implements it.
        g_dbus_connection_call(self->connection_.get(), kPortalName, kPortalPath,
                               "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", kShortcutsInterface, "version"),
                               G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1,
                               self->cancellable_.get(), &PortalHotKeyService::onVersion, self);
    }

    static void onVersion(GObject* source, GAsyncResult* result, gpointer data) {
        Finished done = finish(source, result, data);
        if (!done.self)
            return;
        if (!done.reply)
            return done.self->giveUp("the session offers no global shortcut portal (" + done.error +
                                     ")");
        done.self->createSession();
    }

    // The shortcut as BindShortcuts takes it: a(sa{sv}).
    GVariant* shortcutList() const {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&properties, "{sv}", "description",
                              g_variant_new_string(config_.description.c_str()));
        g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                              g_variant_new_string(trigger_.c_str()));
        GVariantBuilder shortcuts;
        g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
        g_variant_builder_add(&shortcuts, "(s@a{sv})", config_.shortcutId.c_str(),
                              g_variant_builder_end(&properties));
        return g_variant_builder_end(&shortcuts);
    }

    // The shortcut goes along already: KDE's portal (5.27) registers shortcuts only from
    // here and answers BindShortcuts with what it holds; the others ignore the option. KDE
    // names what it stores after the session token where the portal knows no application
    // id, so the token is the same at every start, or a later start would not find the
    // user's binding.
    void createSession() {
        const std::string token = nextToken();
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token",
                              g_variant_new_string(token.c_str()));
        g_variant_builder_add(&options, "{sv}", "session_handle_token",
                              g_variant_new_string(kSessionToken));
        g_variant_builder_add(&options, "{sv}", "shortcuts", shortcutList());
        request("CreateSession", g_variant_new("(a{sv})", &options), token,
                &PortalHotKeyService::sessionCreated, kAnswerSeconds);
    }

    void sessionCreated(const PortalResponse& response) {
        if (!response.fault.empty())
            return malformed("CreateSession", response.fault);
        if (response.code != 0)
            return giveUp("the portal refused a shortcut session (response " +
                          std::to_string(response.code) + ")");
        if (!response.sessionHandle || response.sessionHandle->empty())
            return malformed("CreateSession", "no session_handle");
        session_ = *response.sessionHandle;
        activatedId_ = g_dbus_connection_signal_subscribe(
            connection_.get(), kPortalName, kShortcutsInterface, "Activated", kPortalPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &PortalHotKeyService::onActivated, this, nullptr);
        const std::string token = nextToken();
        request("ListShortcuts", g_variant_new("(o@a{sv})", session_.c_str(), tokenOptions(token)),
                token, &PortalHotKeyService::listed, kAnswerSeconds);
    }

    // The portal keeps what the user bound for this application: binding again on every
    // start would put the proposal back over their choice.
    void listed(const PortalResponse& response) {
        if (!response.fault.empty())
            return malformed("ListShortcuts", response.fault);
        if (response.code == 0) {
            if (const PortalResponse::Shortcut* s = response.find(config_.shortcutId))
                return boundNow("as bound before: ", s->trigger);
        }
        const std::string token = nextToken();
        request("BindShortcuts",
                g_variant_new("(o@a(sa{sv})s@a{sv})", session_.c_str(), shortcutList(), "",
                              tokenOptions(token)),
                token, &PortalHotKeyService::bound, kChoiceSeconds);
    }

    // Only a shortcut the answer names is bound: KDE's portal answers 0 with the shortcuts
    // it already held, whatever it was asked to bind.
    void bound(const PortalResponse& response) {
        if (!response.fault.empty())
            return malformed("BindShortcuts", response.fault);
        if (response.code != 0)
            return giveUp("the portal refused the shortcut (response " +
                          std::to_string(response.code) + ")");
        const PortalResponse::Shortcut* s = response.find(config_.shortcutId);
        if (!s)
            return giveUp("the portal answered without binding " + config_.shortcutId +
                          " (response 0)");
        boundNow("", s->trigger);
    }

    void boundNow(const char* how, const std::string& trigger) {
        state_ = State::Bound;
        g_debug("hot key through the portal: %s%s", how,
                trigger.empty() ? "(the desktop did not name the trigger)"
                                : text::printableLine(trigger, kPeerTextLength).c_str());
    }

    void malformed(const char* method, const std::string& fault) {
        giveUp(std::string("the portal answered ") + method + " with nonsense (" + fault + ")");
    }

    // Calls a portal method that answers later through a Request object's Response signal.
    // Every Response of the portal is heard from before the call goes out, so an answer that
    // comes quickly is not missed; the one on the path the portal will use (or, from an
    // older portal, on the path the call returns) is the answer. Without one within
    // `seconds`, the portal is given up on.
    void request(const char* method, GVariant* parameters, const std::string& token, Answer answer,
                 double seconds) {
        answer_ = answer;
        method_ = method;
        handle_.clear();
        responsePath_ =
            portalRequestPath(g_dbus_connection_get_unique_name(connection_.get()), token);
        if (!responseId_) {
            responseId_ = g_dbus_connection_signal_subscribe(
                connection_.get(), kPortalName, kRequestInterface, "Response", nullptr, nullptr,
                G_DBUS_SIGNAL_FLAGS_NONE, &PortalHotKeyService::onResponse, this, nullptr);
        }
        if (deadline_)
            deadline_->cancel();
        if (config_.queue) {
            deadline_ = std::make_shared<WorkItem>([this, seconds] {
                giveUp("the portal did not answer " + method_ + " within " +
                       std::to_string(static_cast<int>(seconds)) + " s");
            });
            config_.queue->asyncAfter(seconds, deadline_);
        }
        g_dbus_connection_call(connection_.get(), kPortalName, kPortalPath, kShortcutsInterface,
                               method, parameters, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
                               -1, cancellable_.get(), &PortalHotKeyService::onRequestMade, this);
    }

    static void onRequestMade(GObject* source, GAsyncResult* result, gpointer data) {
        Finished done = finish(source, result, data);
        if (!done.self)
            return;
        if (!done.reply)
            return done.self->giveUp("the portal failed a call (" + done.error + ")");
        const gchar* handle = nullptr;
        g_variant_get(done.reply.get(), "(&o)", &handle);
        if (!isPortalRequestHandle(handle))
            return done.self->malformed(done.self->method_.c_str(),
                                        std::string("request object ") + handle);
        // Older portals choose the Request's path themselves.
        done.self->handle_ = handle;
    }

    static void onResponse(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                           const gchar*, GVariant* parameters, gpointer data) {
        auto* self = static_cast<PortalHotKeyService*>(data);
        if (!self->answer_ || (self->responsePath_ != path && self->handle_ != path))
            return;
        if (self->deadline_)
            self->deadline_->cancel();
        const Answer answer = std::exchange(self->answer_, nullptr);
        (self->*answer)(parsePortalResponse(parameters));
    }

    static void onActivated(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar*, GVariant* parameters, gpointer data) {
        auto* self = static_cast<PortalHotKeyService*>(data);
        if (self->state_ == State::Bound &&
            isOurActivation(parameters, self->session_, self->config_.shortcutId)) {
            // A copy: the callback may release the binding.
            const std::function<void()> pressed = self->pressed_;
            if (pressed)
                pressed();
        }
    }

    void giveUp(const std::string& reason) {
        g_debug("no hot key: %s; %s", reason.c_str(), kFallback);
        stop();
    }

    // Ends the conversation: pending calls cancelled, signals dropped, the session closed.
    // The portal that took part in it is not asked again unless it leaves and comes back.
    void stop() {
        state_ = State::Ended;
        endedWith_ = portalOwner_;
        g_cancellable_cancel(cancellable_.get());
        if (deadline_)
            deadline_->cancel();
        deadline_.reset();
        unsubscribe(connection_.get(), responseId_);
        unsubscribe(connection_.get(), activatedId_);
        answer_ = nullptr;
        // Never starts a portal just to close a session it cannot hold.
        if (connection_ && !session_.empty()) {
            g_dbus_connection_call(connection_.get(), kPortalName, session_.c_str(),
                                   kSessionInterface, "Close", nullptr, nullptr,
                                   G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
        }
        session_.clear();
    }

    std::string nextToken() { return "ledgemeter_" + std::to_string(nextRef_++); }

    const PortalShortcutConfig config_;
    ObjectPtr<GCancellable> cancellable_;
    std::shared_ptr<SessionBus> bus_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    ObjectPtr<GDBusConnection> connection_;
    std::function<void()> pressed_;
    std::uint64_t binding_ = 0;  // the binding the conversation is for; 0 for none
    State state_ = State::Ended;
    std::string portalOwner_;      // the portal's unique name while it is on the bus
    bool portalReported_ = false;  // the name watch has said whether the portal runs
    std::string endedWith_;        // the portal the last conversation ended with
    std::string trigger_;
    std::string session_;
    std::string method_;        // the call awaiting its Response
    std::string responsePath_;  // where its Response comes
    std::string handle_;        // where an older portal said it comes instead
    Answer answer_ = nullptr;
    WorkItemPtr deadline_;
    guint responseId_ = 0;
    guint activatedId_ = 0;
    guint watchId_ = 0;
    std::uint64_t nextRef_ = 1;
};

}  // namespace

std::string portalTrigger(const KeyCombination& combination) {
    static constexpr struct {
        unsigned modifier;
        const char* name;
    } kNames[] = {
        {KeyCombination::Control, "CTRL+"},
        {KeyCombination::Alt, "ALT+"},
        {KeyCombination::Shift, "SHIFT+"},
        {KeyCombination::Super, "LOGO+"},
    };
    std::string trigger;
    for (const auto& m : kNames) {
        if (combination.modifiers & m.modifier)
            trigger += m.name;
    }
    return trigger + std::string(combination.key);
}

std::string portalRequestPath(const std::string& uniqueName, const std::string& token) {
    std::string sender = uniqueName.starts_with(':') ? uniqueName.substr(1) : uniqueName;
    for (char& c : sender) {
        if (c == '.')
            c = '_';
    }
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

bool isPortalRequestHandle(const std::string& handle) {
    const std::string prefix = std::string(kPortalPath) + "/request/";
    return handle.size() > prefix.size() && handle.starts_with(prefix) &&
           g_variant_is_object_path(handle.c_str());
}

const PortalResponse::Shortcut* PortalResponse::find(const std::string& id) const {
    for (const Shortcut& s : shortcuts) {
        if (s.id == id)
            return &s;
    }
    return nullptr;
}

namespace {

// The value under `key` when it has `type`; a fault said when it is there with another.
VariantPtr lookup(GVariant* dict, const char* key, std::initializer_list<const char*> types,
                  std::string& fault) {
    VariantPtr value(g_variant_lookup_value(dict, key, nullptr));
    if (!value)
        return nullptr;
    for (const char* type : types) {
        if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE(type)))
            return value;
    }
    if (fault.empty())
        fault = std::string(key) + " of type " + g_variant_get_type_string(value.get());
    return nullptr;
}

}  // namespace

PortalResponse parsePortalResponse(GVariant* body) {
    PortalResponse response;
    if (!body) {
        response.fault = "a Response without a body";
        return response;
    }
    if (!g_variant_is_of_type(body, G_VARIANT_TYPE("(ua{sv})"))) {
        response.fault = text::printableLine(
            std::string("a Response of signature ") + g_variant_get_type_string(body),
            kPeerTextLength);
        return response;
    }
    VariantPtr results;
    {
        GVariant* raw = nullptr;
        g_variant_get(body, "(u@a{sv})", &response.code, &raw);
        results.reset(raw);
    }
    // Documented as a string, sent as an object path by some portals.
    if (VariantPtr handle = lookup(results.get(), "session_handle", {"s", "o"}, response.fault))
        response.sessionHandle = g_variant_get_string(handle.get(), nullptr);
    VariantPtr shortcuts = lookup(results.get(), "shortcuts", {"a(sa{sv})"}, response.fault);
    if (shortcuts) {
        GVariantIter iter;
        g_variant_iter_init(&iter, shortcuts.get());
        while (VariantPtr entry{g_variant_iter_next_value(&iter)}) {
            VariantPtr id(g_variant_get_child_value(entry.get(), 0));
            VariantPtr properties(g_variant_get_child_value(entry.get(), 1));
            PortalResponse::Shortcut shortcut{g_variant_get_string(id.get(), nullptr), ""};
            if (VariantPtr trigger =
                    lookup(properties.get(), "trigger_description", {"s"}, response.fault))
                shortcut.trigger = g_variant_get_string(trigger.get(), nullptr);
            response.shortcuts.push_back(std::move(shortcut));
        }
    }
    // A granted answer with a part of the wrong type is no answer: nothing of it is taken.
    if (!response.fault.empty()) {
        response.sessionHandle.reset();
        response.shortcuts.clear();
    }
    return response;
}

bool isOurActivation(GVariant* body, const std::string& session, const std::string& shortcutId) {
    if (!body || session.empty() || !g_variant_is_of_type(body, G_VARIANT_TYPE("(osta{sv})")))
        return false;
    const gchar* from = nullptr;
    const gchar* id = nullptr;
    g_variant_get(body, "(&o&sta{sv})", &from, &id, nullptr, nullptr);
    return session == from && shortcutId == id;
}

std::unique_ptr<HotKeyService> makePortalHotKeyService(PortalShortcutConfig config) {
    return std::make_unique<PortalHotKeyService>(std::move(config));
}

}  // namespace lm
