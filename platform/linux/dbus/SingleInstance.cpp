#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/linux/GLibHandles.h"
#include "platform/linux/UniqueFd.h"
#include "platform/linux/dbus/SessionBus.h"
#include "platform/linux/desktop/SystemErrorText.h"

namespace lm {

namespace {


constexpr const char* kBusName = "org.ledgemeter.LedgeMeter";
constexpr const char* kObjectPath = "/org/ledgemeter/LedgeMeter";
constexpr const char* kInterface = "org.ledgemeter.LedgeMeter";
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.ledgemeter.LedgeMeter">
    <method name="ToggleHud"/>
    <method name="TogglePin"/>
    <method name="Quit"/>
  </interface>
</node>)xml";

struct Method {
    const char* name;
    RemoteCommand command;
};
constexpr Method kMethods[] = {
    {"ToggleHud", RemoteCommand::ToggleHud},
    {"TogglePin", RemoteCommand::TogglePin},
    {"Quit", RemoteCommand::Quit},
};

// A bus that takes the connection but never answers must not keep the HUD away for good.
constexpr guint kBusPatienceMs = 3000;
// A remote switch gives up when the bus and the running instance together take longer:
// bound to a key, a hung instance must not pile up waiting processes.
constexpr guint kRemoteBudgetMs = 5000;

constexpr auto kConnectionFlags = static_cast<GDBusConnectionFlags>(
    G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);

std::string lockPath(const Environment& environment) {
    const auto runtime = environment.get("XDG_RUNTIME_DIR");
    const std::string folder = runtime && !runtime->empty() ? *runtime : g_get_user_runtime_dir();
    return folder + "/ledgemeter.lock";
}

// Not an errno value: the lock's path names something other than a plain file.
constexpr int kNotRegularFile = -1;

std::string lockRefusal(int error) {
    switch (error) {
        case ELOOP:
            return "ein symbolischer Link";
        case EISDIR:
            return "ein Ordner";
        case kNotRegularFile:
        case ENXIO:
            return "keine gew\u00f6hnliche Datei";
        case ENOENT:
        case ENOTDIR:
            return "der Ordner fehlt";
        case EACCES:
        case EPERM:
        case EROFS:
            return "kein Schreibrecht";
        default:
            return systemErrorText(error);
    }
}

class BusInstanceClaim final : public InstanceClaim {
  public:
    BusInstanceClaim(std::shared_ptr<SessionBus> bus, std::string lockPath, Log& log)
        : bus_(std::move(bus)),
          lockPath_(std::move(lockPath)),
          log_(log),
          node_(g_dbus_node_info_new_for_xml(kIntrospection, nullptr)) {}

    ~BusInstanceClaim() override {
        patience_.reset();
        if (ownerId_)
            g_bus_unown_name(ownerId_);
        if (registration_)
            g_dbus_connection_unregister_object(connection_.get(), registration_);
        // The reply to a last Quit is still queued; the caller waits for it.
        if (connection_)
            g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
    }
    BusInstanceClaim(const BusInstanceClaim&) = delete;
    BusInstanceClaim& operator=(const BusInstanceClaim&) = delete;

    void claim(std::function<void(Outcome)> decided,
               std::function<void(RemoteCommand)> command) override {
        decided_ = std::move(decided);
        command_ = std::move(command);
        if (!node_)
            return decideByLock();
        patience_ = SourceId(g_timeout_add(kBusPatienceMs, &BusInstanceClaim::onPatienceOver, this));
        std::weak_ptr<bool> alive = alive_;
        bus_->whenConnected([this, alive](GDBusConnection* connection) {
            if (alive.expired())
                return;
            if (!connection)
                return decideByLock();
            connection_.reset(G_DBUS_CONNECTION(g_object_ref(connection)));
            attach();
        });
    }

  private:
    void decide(Outcome outcome) {
        if (!decided_)
            return;
        patience_.reset();
        auto decided = std::move(decided_);
        decided_ = nullptr;
        decided(outcome);
    }

    // Without a bus, an exclusive lock on a file in the user's runtime folder keeps the one
    // instance; the kernel releases it when the process ends, however it ends.
    void decideByLock() {
        if (!decided_)
            return;
        const int error = takeLock();
        if (error == EWOULDBLOCK)
            return decide(Outcome::AlreadyRunning);
        // A lock that cannot be made at all never keeps the program from running; the user
        // learns why a second one may run beside it.
        if (error != 0) {
            lock_.reset();
            log_.warning("Sperrdatei " + lockPath_ + " nicht nutzbar (" + lockRefusal(error) +
                         "), eine zweite Instanz kann starten");
        }
        decide(Outcome::First);
    }

    // 0 with the lock held, EWOULDBLOCK when another process holds it, else why not.
    int takeLock() {
        // Never through a link: whoever placed it would choose the file this creates.
        lock_ = UniqueFd(
            ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
        if (!lock_)
            return errno;
        struct stat status {};
        if (::fstat(lock_.get(), &status) != 0)
            return errno;
        if (!S_ISREG(status.st_mode))
            return kNotRegularFile;
        if (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0)
            return errno;
        return 0;
    }

    static gboolean onPatienceOver(gpointer data) {
        auto* self = static_cast<BusInstanceClaim*>(data);
        self->patience_.release();
        self->decideByLock();
        return G_SOURCE_REMOVE;
    }

    // The object first, so a command sent the moment the name is ours finds it.
    void attach() {
        static const GDBusInterfaceVTable vtable = {&BusInstanceClaim::onMethodCall, nullptr,
                                                    nullptr, {}};
        registration_ = g_dbus_connection_register_object(
            connection_.get(), kObjectPath, node_->interfaces[0], &vtable, this, nullptr, nullptr);
        ownerId_ = g_bus_own_name_on_connection(
            connection_.get(), kBusName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
            &BusInstanceClaim::onNameAcquired, &BusInstanceClaim::onNameLost, this, nullptr);
    }

    static void onNameAcquired(GDBusConnection*, const gchar*, gpointer data) {
        static_cast<BusInstanceClaim*>(data)->decide(Outcome::First);
    }

    // Before a decision: another process holds the name. After it (the bus went away): the
    // instance keeps running, only unreachable.
    static void onNameLost(GDBusConnection* connection, const gchar*, gpointer data) {
        auto* self = static_cast<BusInstanceClaim*>(data);
        if (!connection)
            return self->decideByLock();
        self->decide(Outcome::AlreadyRunning);
    }

    static void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                             gpointer data) {
        auto* self = static_cast<BusInstanceClaim*>(data);
        for (const Method& m : kMethods) {
            if (g_strcmp0(method, m.name) != 0)
                continue;
            // The answer goes out first: Quit ends the loop that would send it.
            g_dbus_method_invocation_return_value(invocation, nullptr);
            if (self->command_)
                self->command_(m.command);
            return;
        }
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR,
                                              G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s", method);
    }

    std::shared_ptr<SessionBus> bus_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::string lockPath_;
    Log& log_;
    std::function<void(Outcome)> decided_;
    std::function<void(RemoteCommand)> command_;
    NodeInfoPtr node_;
    ObjectPtr<GDBusConnection> connection_;
    guint registration_ = 0;
    guint ownerId_ = 0;
    SourceId patience_;
    UniqueFd lock_;
};

}  // namespace

std::unique_ptr<InstanceClaim> makeInstanceClaim(const Environment& environment,
                                                 Log& log) {
    return std::make_unique<BusInstanceClaim>(SessionBus::shared(environment),
                                              lockPath(environment), log);
}

namespace {

// Asynchronous steps one after the other on a main context of this thread's own, all under
// one deadline: when it passes, the step under way is cancelled and ends at once.
class StepsUnderDeadline {
  public:
    explicit StepsUnderDeadline(guint budgetMs)
        : context_(g_main_context_new()),
          cancellable_(g_cancellable_new()),
          deadline_(g_timeout_source_new(budgetMs)) {
        g_main_context_push_thread_default(context_.get());
        g_source_set_callback(deadline_.get(), &StepsUnderDeadline::onDeadline, this, nullptr);
        g_source_attach(deadline_.get(), context_.get());
    }
    ~StepsUnderDeadline() {
        deadline_.reset();
        g_main_context_pop_thread_default(context_.get());
    }
    StepsUnderDeadline(const StepsUnderDeadline&) = delete;
    StepsUnderDeadline& operator=(const StepsUnderDeadline&) = delete;

    // What a step is started with: its cancellable, callback and callback data.
    GCancellable* cancellable() const { return cancellable_.get(); }
    static void onReady(GObject*, GAsyncResult* result, gpointer data) {
        static_cast<StepsUnderDeadline*>(data)->result_.reset(G_ASYNC_RESULT(g_object_ref(result)));
    }

    // The result of the step under way; a cancelled one when the deadline passed.
    ObjectPtr<GAsyncResult> wait() {
        while (!result_)
            g_main_context_iteration(context_.get(), TRUE);
        return std::move(result_);
    }
    bool expired() const { return expired_; }

  private:
    static gboolean onDeadline(gpointer data) {
        auto* self = static_cast<StepsUnderDeadline*>(data);
        self->expired_ = true;
        g_cancellable_cancel(self->cancellable_.get());
        return G_SOURCE_REMOVE;
    }

    MainContextPtr context_;
    ObjectPtr<GCancellable> cancellable_;
    SourcePtr deadline_;
    ObjectPtr<GAsyncResult> result_;
    bool expired_ = false;
};

}  // namespace

RemoteResult sendRemoteCommand(const Environment& environment, RemoteCommand command,
                               std::string& error) {
    const std::string address = sessionBusAddress(environment);
    if (address.empty())
        return RemoteResult::NoBus;
    StepsUnderDeadline steps(kRemoteBudgetMs);
    ErrorSlot failure;
    g_dbus_connection_new_for_address(address.c_str(), kConnectionFlags, nullptr,
                                      steps.cancellable(), &StepsUnderDeadline::onReady, &steps);
    ObjectPtr<GDBusConnection> connection(
        g_dbus_connection_new_for_address_finish(steps.wait().get(), failure.out()));
    if (!connection)
        return steps.expired() ? RemoteResult::BusSilent : RemoteResult::NoBus;
    const char* method = "";
    for (const Method& m : kMethods) {
        if (m.command == command)
            method = m.name;
    }
    // Whatever owns the name may be any program: its answer is checked, not trusted.
    g_dbus_connection_call(connection.get(), kBusName, kObjectPath, kInterface, method, nullptr,
                           nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, G_MAXINT,
                           steps.cancellable(), &StepsUnderDeadline::onReady, &steps);
    VariantPtr reply(
        g_dbus_connection_call_finish(connection.get(), steps.wait().get(), failure.out()));
    if (reply) {
        if (g_variant_is_of_type(reply.get(), G_VARIANT_TYPE_UNIT))
            return RemoteResult::Delivered;
        error = g_variant_get_type_string(reply.get());
        return RemoteResult::BadReply;
    }
    if (steps.expired())
        return RemoteResult::NoAnswer;
    if (g_error_matches(failure.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(failure.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
        return RemoteResult::NotRunning;
    // The owner left the bus before it answered: for Quit, what was asked for, also when
    // the instance was already on its way out.
    if (g_error_matches(failure.get(), G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY))
        return command == RemoteCommand::Quit ? RemoteResult::Delivered : RemoteResult::NoAnswer;
    ErrorPtr owned = failure.release();
    g_dbus_error_strip_remote_error(owned.get());
    error = owned->message;
    return RemoteResult::Failed;
}

}  // namespace lm
