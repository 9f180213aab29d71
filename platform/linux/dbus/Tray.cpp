#include "platform/linux/dbus/Tray.h"

#include <gio/gio.h>
#include <unistd.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/dbus/DbusMenu.h"
#include "platform/linux/dbus/MethodTable.h"
#include "platform/linux/GLibHandles.h"
#include "platform/linux/dbus/SessionBus.h"

namespace lm {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr double kRegisterInterval = 1.0;
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <property name="XAyatanaLabelGuide" type="s" access="read"/>
    <property name="XAyatanaOrderingIndex" type="u" access="read"/>
    <method name="ContextMenu"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="Activate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="Scroll"><arg type="i" direction="in"/><arg type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg type="s"/></signal>
    <signal name="XAyatanaNewLabel"><arg type="s"/><arg type="s"/></signal>
  </interface>
</node>)xml";

// Whether the watcher's StatusNotifierItemUnregistered names this item: watchers announce
// an item by the name it registered with, by its unique name, or by either followed by the
// object path.
bool namesItem(const std::string& announced, const std::string& uniqueName,
               const std::string& busName) {
    for (const std::string& name : {uniqueName, busName}) {
        if (!name.empty() && (announced == name || announced == name + kItemPath))
            return true;
    }
    return false;
}

// Runs the task from the main loop once the current dispatch has finished.
void runSoon(std::function<void()> task) {
    auto boxed = std::make_unique<std::function<void()>>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed.release(),
        [](gpointer data) {
            std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data));
        });
}

class SniItem : public StatusItem, public StatusButton {
  public:
    SniItem(std::shared_ptr<SessionBus> bus, MainQueue& queue, std::string busName,
            TrayConfig config)
        : bus_(std::move(bus)),
          queue_(queue),
          busName_(std::move(busName)),
          config_(std::move(config)),
          node_(g_dbus_node_info_new_for_xml(kIntrospection, nullptr)) {
        std::weak_ptr<bool> alive = alive_;
        bus_->whenConnected([this, alive](GDBusConnection* connection) {
            if (alive.expired())
                return;
            if (connection)
                attach(connection);
            else
                config_.log->warning("kein D-Bus-Sitzungsbus: kein Symbol in der Leiste");
        });
    }
    ~SniItem() override {
        if (cooldown_)
            cooldown_->cancel();
        if (unregisteredId_)
            g_dbus_connection_signal_unsubscribe(connection_.get(), unregisteredId_);
        if (watchId_)
            g_bus_unwatch_name(watchId_);
        if (ownerId_)
            g_bus_unown_name(ownerId_);
        if (menu_)
            menu_->unexport();
        if (registration_)
            g_dbus_connection_unregister_object(connection_.get(), registration_);
    }
    SniItem(const SniItem&) = delete;
    SniItem& operator=(const SniItem&) = delete;

    StatusButton* button() override { return this; }

    void setMenu(std::shared_ptr<Menu> menu) override {
        if (menu_)
            menu_->unexport();
        menu_ = std::dynamic_pointer_cast<DbusMenu>(menu);
        if (!menu_)
            return;
        menu_->setActionRunner(runSoon);
        if (registration_)
            menu_->exportOn(connection_.get(), kMenuPath);
    }

    void setImage(const std::optional<StatusImage>& image) override {
        image_ = image;
        emit("NewIcon");
        emit("NewTitle");
    }
    std::optional<StatusImage> image() const override { return image_; }
    void setImagePosition(ImagePosition position) override {
        position_ = position;
        labelChanged();
    }
    void setToolTip(const std::string& text) override {
        toolTip_ = text;
        toolTipChanged();
    }
    void setTitle(const std::string& text) override {
        title_ = text;
        labelChanged();
    }
    // A tray label has no font of its own: the host draws it in the panel's font.
    void setAttributedTitle(const std::string& text, const FontDesc&) override {
        setTitle(text);
    }

  private:
    // Serves the item on the bus once it has answered; a menu set before is exported now.
    void attach(GDBusConnection* connection) {
        if (!node_)
            return;
        static const GDBusInterfaceVTable vtable = {onMethodCall, onGetProperty, nullptr, {}};
        registration_ = g_dbus_connection_register_object(
            connection, kItemPath, node_->interfaces[0], &vtable, this, nullptr, nullptr);
        if (registration_ == 0) {
            g_debug("tray item %s: the object path could not be registered", busName_.c_str());
            return;
        }
        connection_.reset(G_DBUS_CONNECTION(g_object_ref(connection)));
        if (menu_)
            menu_->exportOn(connection, kMenuPath);
        ownerId_ =
            g_bus_own_name_on_connection(connection, busName_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                         nullptr, onNameLost, nullptr, nullptr);
        // A watcher that drops the item while we run (GNOME's extension does at every
        // re-enable) gets it again.
        unregisteredId_ = g_dbus_connection_signal_subscribe(
            connection, nullptr, kWatcherName, "StatusNotifierItemUnregistered",
            "/StatusNotifierWatcher", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onItemUnregistered, this,
            nullptr);
        // A watcher that appears later (a restarted panel) must learn about us too.
        watchId_ =
            g_bus_watch_name_on_connection(connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                           onWatcherAppeared, onWatcherVanished, this, nullptr);
    }

    // Registers by object path, the form every host accepts: the watcher takes the bus name
    // from the call's sender. Some hosts, given a well-known name, watch that name and drop
    // the item when the watch fires. At most once per second: a watcher that refuses the item
    // at once must not set off a storm of calls.
    void registerWithWatcher() {
        if (cooldown_) {
            registerAgain_ = true;
            return;
        }
        g_dbus_connection_call(connection_.get(), kWatcherName, "/StatusNotifierWatcher",
                               kWatcherName, "RegisterStatusNotifierItem",
                               g_variant_new("(s)", kItemPath), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                               nullptr, onRegistered, nullptr);
        cooldown_ = std::make_shared<WorkItem>([this] {
            cooldown_.reset();
            if (std::exchange(registerAgain_, false))
                registerWithWatcher();
        });
        queue_.asyncAfter(kRegisterInterval, cooldown_);
    }

    std::string label() const { return position_ == ImagePosition::ImageLeading ? title_ : ""; }

    void labelChanged() {
        std::string now = label();
        if (now == shownLabel_)
            return;
        shownLabel_ = now;
        emitWith("XAyatanaNewLabel", g_variant_new("(ss)", now.c_str(), now.c_str()));
        // Hosts that draw no labels show the readout in the tool tip instead.
        toolTipChanged();
    }

    // NewToolTip only tells hosts that the tip they hold is stale. Until one reads it again,
    // every host that cares already knows, so a readout changing each second sends one
    // signal per change (the label, which carries its text) to hosts that never show tips.
    void toolTipChanged() {
        if (!toolTipRead_)
            return;
        toolTipRead_ = false;
        emit("NewToolTip");
    }

    void emit(const char* signal) { emitWith(signal, nullptr); }
    void emitWith(const char* signal, GVariant* params) {
        VariantPtr owned = takeVariant(params);
        if (!connection_ || registration_ == 0)
            return;
        g_dbus_connection_emit_signal(connection_.get(), nullptr, kItemPath, kItemInterface, signal,
                                      owned.get(), nullptr);
    }

    GVariant* property(const std::string& name) const {
        if (name == "Category")
            return g_variant_new_string("ApplicationStatus");
        if (name == "Id")
            return g_variant_new_string(config_.id.c_str());
        if (name == "Title")
            return g_variant_new_string(image_ ? image_->accessibilityDescription.c_str() : "");
        if (name == "Status")
            return g_variant_new_string("Active");
        if (name == "WindowId")
            return g_variant_new_int32(0);
        if (name == "IconName")
            return g_variant_new_string(image_ ? image_->name.c_str() : "");
        if (name == "IconThemePath")
            return g_variant_new_string(config_.iconThemePath.c_str());
        if (name == "IconPixmap")
            return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
        if (name == "OverlayIconName" || name == "AttentionIconName")
            return g_variant_new_string("");
        // With the readout on, the tip's title is the readout and the usual tip its text:
        // some hosts (LXQt) show only the title, and they show no label either.
        if (name == "ToolTip") {
            const bool readout = !shownLabel_.empty();
            return g_variant_new("(s@a(iiay)ss)", "",
                                 g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                                 readout ? shownLabel_.c_str() : toolTip_.c_str(),
                                 readout ? toolTip_.c_str() : "");
        }
        if (name == "ItemIsMenu")
            return g_variant_new_boolean(TRUE);
        if (name == "Menu")
            return g_variant_new_object_path(menu_ ? kMenuPath : "/NO_DBUSMENU");
        if (name == "XAyatanaLabel" || name == "XAyatanaLabelGuide")
            return g_variant_new_string(shownLabel_.c_str());
        if (name == "XAyatanaOrderingIndex")
            return g_variant_new_uint32(0);
        return nullptr;
    }

    static GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* name, GError** error, gpointer self) {
        auto* item = static_cast<SniItem*>(self);
        if (g_strcmp0(name, "ToolTip") == 0)
            item->toolTipRead_ = true;
        GVariant* v = item->property(name);
        if (!v)
            g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
        return v;
    }

    void setActivateHandler(std::function<void()> handler) override {
        activate_ = std::move(handler);
    }

  public:
    // The methods of org.kde.StatusNotifierItem; the introspection data above lists the same.
    static std::span<const DbusMethod<SniItem>> methods() {
        static const DbusMethod<SniItem> table[] = {
            {"ContextMenu", "(ii)", &SniItem::ignore},
            {"Activate", "(ii)", &SniItem::onActivate},
            {"SecondaryActivate", "(ii)", &SniItem::ignore},
            {"Scroll", "(is)", &SniItem::ignore},
        };
        return table;
    }

  private:
    static void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self) {
        returnReply(invocation,
                    dispatchCall(methods(), *static_cast<SniItem*>(self), method, parameters));
    }

    DbusReply ignore(GVariant*) { return DbusReply::value(g_variant_new("()")); }

    // What a host does on a left click decides the reply to Activate. Plasma calls Activate
    // and opens the menu only when the call fails; LXQt calls it and ignores the reply;
    // GNOME's AppIndicator extension opens the menu on a single click (once the double-click
    // time has passed) and calls Activate on a double click, opening nothing after it; XFCE
    // opens the menu of an item that is a menu (ItemIsMenu) and calls nothing. So Activate
    // runs the activate handler (after the reply) and succeeds: every host then does one
    // thing, never both the menu and the handler. Without a handler it fails, so Plasma
    // opens the menu instead.
    DbusReply onActivate(GVariant*) {
        if (!activate_)
            return DbusReply::error("org.freedesktop.DBus.Error.UnknownMethod",
                                    "the menu is this item's interaction");
        runSoon(activate_);
        return DbusReply::value(g_variant_new("()"));
    }

    static void onNameLost(GDBusConnection*, const gchar* name, gpointer) {
        g_debug("bus name %s was not granted or was lost", name);
    }

    // The reply only tells whether the watcher took the item, so it needs no item.
    static void onRegistered(GObject* connection, GAsyncResult* result, gpointer) {
        ErrorSlot err;
        VariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, err.out()));
        if (err)
            g_debug("the tray watcher refused the item: %s", err.get()->message);
    }

    static void onWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        auto* self = static_cast<SniItem*>(data);
        self->hostHeardOf_ = true;
        self->registerWithWatcher();
    }

    // Told only when no host runs at the start (the program started before the panel, or in
    // a session without one): a panel that restarts later takes the item back by itself.
    static void onWatcherVanished(GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<SniItem*>(data);
        if (std::exchange(self->hostHeardOf_, true))
            return;
        self->config_.log->warning(
            "kein Tray-Host auf dem Sitzungsbus (StatusNotifierWatcher): das Symbol erscheint, "
            "sobald einer startet");
    }

    static void onItemUnregistered(GDBusConnection* connection, const gchar*, const gchar*,
                                   const gchar*, const gchar*, GVariant* parameters,
                                   gpointer data) {
        auto* self = static_cast<SniItem*>(data);
        const gchar* announced = nullptr;
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)")))
            return;
        g_variant_get(parameters, "(&s)", &announced);
        const gchar* unique = g_dbus_connection_get_unique_name(connection);
        if (namesItem(announced, unique ? unique : "", self->busName_))
            self->registerWithWatcher();
    }

    std::shared_ptr<SessionBus> bus_;
    MainQueue& queue_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    ObjectPtr<GDBusConnection> connection_;
    std::function<void()> activate_;
    std::string busName_;
    TrayConfig config_;
    NodeInfoPtr node_;
    guint registration_ = 0;
    guint ownerId_ = 0;
    guint watchId_ = 0;
    guint unregisteredId_ = 0;
    WorkItemPtr cooldown_;
    bool registerAgain_ = false;
    std::shared_ptr<DbusMenu> menu_;
    std::optional<StatusImage> image_;
    ImagePosition position_ = ImagePosition::ImageOnly;
    std::string toolTip_;
    std::string title_;
    std::string shownLabel_;
    bool toolTipRead_ = true;  // a host has read the tip since the last NewToolTip
    // A host was there, or its absence was told.
    bool hostHeardOf_ = false;
};

class TrayStatusBar : public StatusBar {
  public:
    TrayStatusBar(TrayConfig config, MainQueue& queue)
        : config_(std::move(config)), queue_(queue), bus_(SessionBus::shared(*config_.environment)) {}

    std::unique_ptr<StatusItem> statusItemWithVariableLength() override {
        std::string name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
                           std::to_string(++itemCount_);
        return std::make_unique<SniItem>(bus_, queue_, std::move(name), config_);
    }
    std::shared_ptr<Menu> makeMenu() override { return std::make_shared<DbusMenu>(); }
    std::optional<StatusImage> systemSymbolImage(const std::string& name,
                                                 const std::string& description) override {
        return StatusImage{name, description, false};
    }

  private:
    TrayConfig config_;
    MainQueue& queue_;
    std::shared_ptr<SessionBus> bus_;
    int itemCount_ = 0;
};

}  // namespace

std::vector<std::string> trayMethodTableMismatches() {
    return methodTableMismatches(kIntrospection, SniItem::methods());
}

std::unique_ptr<StatusBar> makeTrayStatusBar(TrayConfig config, MainQueue& queue) {
    return std::make_unique<TrayStatusBar>(std::move(config), queue);
}

}  // namespace lm
