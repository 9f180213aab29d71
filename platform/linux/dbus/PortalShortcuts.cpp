#include "platform/linux/dbus/PortalShortcuts.h"

#include <utility>

#include "platform/linux/GLibHandles.h"
#include "platform/linux/HotKeyHandlers.h"
#include "platform/linux/dbus/SessionBus.h"

namespace lm {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
constexpr const char* kRegistryInterface = "org.freedesktop.host.portal.Registry";
constexpr const char* kFallback = "bind `ledgemeter --toggle` in the compositor instead";

constexpr HotKeyService::Status kUnavailable = -4;


bool isCancelled(const ErrorSlot& error) {
    return error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

void unsubscribe(GDBusConnection* connection, guint& id) {
    if (id && connection)
        g_dbus_connection_signal_unsubscribe(connection, id);
    id = 0;
}

// An a{sv} holding only the handle_token (and a session_handle_token where given).
GVariant* tokenOptions(const std::string& token, const std::string& sessionToken = "") {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    if (!sessionToken.empty())
        g_variant_builder_add(&options, "{sv}", "session_handle_token",
                              g_variant_new_string(sessionToken.c_str()));
    return g_variant_builder_end(&options);
}

class PortalHotKeyService final : public HotKeyService {
  public:
    explicit PortalHotKeyService(PortalShortcutConfig config)
        : config_(std::move(config)), cancellable_(g_cancellable_new()) {}

    ~PortalHotKeyService() override { stop(); }
    PortalHotKeyService(const PortalHotKeyService&) = delete;
    PortalHotKeyService& operator=(const PortalHotKeyService&) = delete;

    Status installHandler(HandlerFunction function, const EventType*, std::uint32_t,
                          void* userData, HandlerRef* outRef) override {
        return handlers_.install(function, userData, nextRef_, outRef);
    }

    Status registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyId,
                          std::uint32_t, RegistrationRef* outRef) override {
        const std::string trigger = portalTrigger(keyCode, modifiers);
        if (trigger.empty() || !outRef)
            return kParamErr;
        // The portal session holds one shortcut, the program's one combination.
        if (registration_)
            return kHotKeyExistsErr;
        const std::string address = sessionBusAddress(*config_.environment);
        if (address.empty()) {
            g_debug("no session bus, so no global shortcut portal: no hot key; %s", kFallback);
            return kUnavailable;
        }
        trigger_ = trigger;
        const RegistrationRef ref = registration_ = nextRef_++;
        *outRef = ref;
        bus_ = SessionBus::shared(*config_.environment);
        std::weak_ptr<bool> alive = alive_;
        bus_->whenConnected([this, alive, ref](GDBusConnection* connection) {
            if (alive.expired() || ref != registration_)
                return;
            if (!connection)
                return giveUp("the session bus did not answer");
            connection_.reset(G_DBUS_CONNECTION(g_object_ref(connection)));
            registerApp();
        });
        return 0;
    }

    void unregisterHotKey(RegistrationRef ref) override {
        if (ref != registration_ || !registration_)
            return;
        stop();
        registration_ = 0;
        cancellable_.reset(g_cancellable_new());
    }

    void removeHandler(HandlerRef ref) override { handlers_.remove(ref); }

  private:
    using Answer = void (PortalHotKeyService::*)(const PortalResponse&);

    // A program started outside a sandbox names its application to the portal itself,
    // before any other portal call; portals from before this registry reject it, which
    // changes nothing.
    void registerApp() {
        g_dbus_connection_call(connection_.get(), kPortalName, kPortalPath, kRegistryInterface,
                               "Register",
                               g_variant_new("(s@a{sv})", config_.appId.c_str(),
                                             g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr,
                                                                 0)),
                               nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                               &PortalHotKeyService::onRegistered, this);
    }

    // Every callback below runs only while the service lives: a cancelled call reports
    // G_IO_ERROR_CANCELLED, and the signal subscriptions end in stop().
    // What a finished call left; no service when the call was cancelled (it may be gone).
    struct Finished {
        PortalHotKeyService* self = nullptr;
        VariantPtr reply;
        std::string error;  // why there is no reply
    };
    static Finished finish(GObject* source, GAsyncResult* result, gpointer data) {
        ErrorSlot error;
        VariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
        if (isCancelled(error))
            return {};
        return {static_cast<PortalHotKeyService*>(data), std::move(reply),
                error ? error.get()->message : "no answer"};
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
            return done.self->giveUp("the session offers no global shortcut portal (" +
                                     done.error + ")");
        done.self->createSession();
    }

    void createSession() {
        const std::string token = nextToken();
        const std::string sessionToken = "ledgemeter_session_" + std::to_string(nextRef_++);
        request("CreateSession", g_variant_new("(@a{sv})", tokenOptions(token, sessionToken)),
                token, &PortalHotKeyService::sessionCreated);
    }

    void sessionCreated(const PortalResponse& response) {
        if (response.code != 0 || !response.sessionHandle)
            return giveUp("the portal refused a shortcut session (response " +
                          std::to_string(response.code) + ")");
        session_ = *response.sessionHandle;
        activatedId_ = g_dbus_connection_signal_subscribe(
            connection_.get(), kPortalName, kShortcutsInterface, "Activated", kPortalPath,
            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &PortalHotKeyService::onActivated, this, nullptr);
        const std::string token = nextToken();
        request("ListShortcuts",
                g_variant_new("(o@a{sv})", session_.c_str(), tokenOptions(token)), token,
                &PortalHotKeyService::listed);
    }

    // The portal keeps what the user bound for this application: binding again on every
    // start would put the proposal back over their choice.
    void listed(const PortalResponse& response) {
        if (response.code == 0) {
            for (const PortalResponse::Shortcut& s : response.shortcuts) {
                if (s.id == config_.shortcutId) {
                    g_debug("hot key through the portal, as bound before: %s",
                            s.trigger.empty() ? "(no trigger named)" : s.trigger.c_str());
                    return;
                }
            }
        }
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
        const std::string token = nextToken();
        request("BindShortcuts",
                g_variant_new("(o@a(sa{sv})s@a{sv})", session_.c_str(),
                              g_variant_builder_end(&shortcuts), "", tokenOptions(token)),
                token, &PortalHotKeyService::bound);
    }

    void bound(const PortalResponse& response) {
        if (response.code != 0)
            return giveUp("the portal refused the shortcut (response " +
                          std::to_string(response.code) + ")");
        std::string trigger = "(the desktop did not name the trigger)";
        for (const PortalResponse::Shortcut& s : response.shortcuts) {
            if (s.id == config_.shortcutId && !s.trigger.empty())
                trigger = s.trigger;
        }
        g_debug("hot key through the portal: %s", trigger.c_str());
    }

    // Calls a portal method that answers later through a Request object's Response signal.
    // The signal is awaited on the path the portal will use before the call goes out, so
    // an answer that comes quickly is not missed.
    void request(const char* method, GVariant* parameters, const std::string& token,
                 Answer answer) {
        answer_ = answer;
        awaitResponse(
            portalRequestPath(g_dbus_connection_get_unique_name(connection_.get()), token));
        g_dbus_connection_call(connection_.get(), kPortalName, kPortalPath, kShortcutsInterface,
                               method, parameters, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
                               -1, cancellable_.get(), &PortalHotKeyService::onRequestMade, this);
    }

    void awaitResponse(const std::string& path) {
        unsubscribe(connection_.get(), responseId_);
        responsePath_ = path;
        responseId_ = g_dbus_connection_signal_subscribe(
            connection_.get(), kPortalName, kRequestInterface, "Response", path.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &PortalHotKeyService::onResponse, this, nullptr);
    }

    static void onRequestMade(GObject* source, GAsyncResult* result, gpointer data) {
        Finished done = finish(source, result, data);
        if (!done.self)
            return;
        if (!done.reply)
            return done.self->giveUp("the portal failed a call (" + done.error + ")");
        const gchar* handle = nullptr;
        g_variant_get(done.reply.get(), "(&o)", &handle);
        // Older portals choose the Request's path themselves.
        if (done.self->responsePath_ != handle)
            done.self->awaitResponse(handle);
    }

    static void onResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar*, GVariant* parameters, gpointer data) {
        auto* self = static_cast<PortalHotKeyService*>(data);
        unsubscribe(self->connection_.get(), self->responseId_);
        if (Answer answer = std::exchange(self->answer_, nullptr))
            (self->*answer)(parsePortalResponse(parameters));
    }

    static void onActivated(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar*, GVariant* parameters, gpointer data) {
        auto* self = static_cast<PortalHotKeyService*>(data);
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})")))
            return;
        const gchar* session = nullptr;
        const gchar* id = nullptr;
        g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
        if (self->session_ != session || self->config_.shortcutId != id)
            return;
        self->handlers_.press();
    }

    void giveUp(const std::string& reason) {
        g_debug("no hot key: %s; %s", reason.c_str(), kFallback);
        stop();
    }

    // Ends the conversation: pending calls cancelled, signals dropped, the session closed.
    void stop() {
        g_cancellable_cancel(cancellable_.get());
        unsubscribe(connection_.get(), responseId_);
        unsubscribe(connection_.get(), activatedId_);
        answer_ = nullptr;
        if (connection_ && !session_.empty()) {
            g_dbus_connection_call(connection_.get(), kPortalName, session_.c_str(),
                                   kSessionInterface, "Close", nullptr, nullptr,
                                   G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        }
        session_.clear();
    }

    std::string nextToken() { return "ledgemeter_" + std::to_string(nextRef_++); }

    const PortalShortcutConfig config_;
    ObjectPtr<GCancellable> cancellable_;
    std::shared_ptr<SessionBus> bus_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    ObjectPtr<GDBusConnection> connection_;
    HotKeyHandlers handlers_;
    RegistrationRef registration_ = 0;
    std::string trigger_;
    std::string session_;
    std::string responsePath_;
    Answer answer_ = nullptr;
    guint responseId_ = 0;
    guint activatedId_ = 0;
    std::uint64_t nextRef_ = 1;
};

}  // namespace

std::string portalTrigger(std::uint32_t keyCode, std::uint32_t modifiers) {
    const char letter = HotKeyService::letterOf(keyCode);
    if (!letter)
        return "";
    std::string trigger;
    if (modifiers & HotKeyService::kControl)
        trigger += "CTRL+";
    if (modifiers & HotKeyService::kOption)
        trigger += "ALT+";
    if (modifiers & HotKeyService::kShift)
        trigger += "SHIFT+";
    if (modifiers & HotKeyService::kCommand)
        trigger += "LOGO+";
    return trigger + letter;
}

std::string portalRequestPath(const std::string& uniqueName, const std::string& token) {
    std::string sender = uniqueName.starts_with(':') ? uniqueName.substr(1) : uniqueName;
    for (char& c : sender) {
        if (c == '.')
            c = '_';
    }
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

PortalResponse parsePortalResponse(GVariant* body) {
    PortalResponse response;
    if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(ua{sv})")))
        return response;
    VariantPtr results;
    {
        GVariant* raw = nullptr;
        g_variant_get(body, "(u@a{sv})", &response.code, &raw);
        results.reset(raw);
    }
    // Documented as a string, sent as an object path by some portals.
    for (const GVariantType* type : {G_VARIANT_TYPE_STRING, G_VARIANT_TYPE_OBJECT_PATH}) {
        if (VariantPtr handle{g_variant_lookup_value(results.get(), "session_handle", type)})
            response.sessionHandle = g_variant_get_string(handle.get(), nullptr);
    }
    VariantPtr shortcuts(
        g_variant_lookup_value(results.get(), "shortcuts", G_VARIANT_TYPE("a(sa{sv})")));
    if (!shortcuts)
        return response;
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts.get());
    while (VariantPtr entry{g_variant_iter_next_value(&iter)}) {
        VariantPtr id(g_variant_get_child_value(entry.get(), 0));
        VariantPtr properties(g_variant_get_child_value(entry.get(), 1));
        PortalResponse::Shortcut shortcut{g_variant_get_string(id.get(), nullptr), ""};
        if (VariantPtr trigger{g_variant_lookup_value(properties.get(), "trigger_description",
                                                      G_VARIANT_TYPE_STRING)})
            shortcut.trigger = g_variant_get_string(trigger.get(), nullptr);
        response.shortcuts.push_back(std::move(shortcut));
    }
    return response;
}

std::unique_ptr<HotKeyService> makePortalHotKeyService(PortalShortcutConfig config) {
    return std::make_unique<PortalHotKeyService>(std::move(config));
}

}  // namespace lm
