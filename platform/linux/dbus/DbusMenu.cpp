/*
 * Serves a flat menu over D-Bus as com.canonical.dbusmenu. Items sit in one list, an item's id is
 * its index plus one, and id 0 is the root. A call from GDBus goes through call() and the method
 * table to its handler; the reply is sent first and afterCall() runs next. Item setters report
 * their id through a shared callback, and flush() turns the pending ids into one
 * ItemsPropertiesUpdated signal, held back while the will-open handler runs. Adding an entry
 * raises the revision and emits LayoutUpdated at once.
 */
#include "platform/linux/dbus/DbusMenu.h"

#include <utility>

namespace lm {

namespace {

constexpr const char* kInterface = "com.canonical.dbusmenu";
// Parsed in the constructor for registration and compared with the method table by
// methodTableMismatches(). A method changed here needs the same change in methods().
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

constexpr const char* kUnknownId = "com.canonical.dbusmenu.Error.UnknownId";
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

// dbusmenu labels treat "_" as a mnemonic marker; a literal one is written twice.
std::string escapeMnemonic(const std::string& label) {
    // "a_b" becomes "a__b", so the host shows the underscore instead of taking "b" as the access
    // key.
    std::string out;
    out.reserve(label.size());
    for (char c : label) {
        if (c == '_')
            out += '_';
        out += c;
    }
    return out;
}

// Tells whether a property was asked for. A null or empty list asks for everything, which is how
// flush() gets the full set for an item.
bool wanted(GVariant* names, const char* name) {
    if (!names || g_variant_n_children(names) == 0)
        return true;
    GVariantIter it;
    g_variant_iter_init(&it, names);
    const gchar* n = nullptr;
    // "&s" lends a pointer into the variant, so the strings are not freed here.
    while (g_variant_iter_next(&it, "&s", &n)) {
        if (g_strcmp0(n, name) == 0)
            return true;
    }
    return false;
}

}  // namespace

// One entry of the menu. Setters for what the host sees compare with the stored value and notify
// only on a real change, so repeating a value sends no signal. The callback is held weakly: an
// item that a caller keeps after the menu is gone can still be changed, and the change simply goes
// nowhere.
class DbusMenu::Item : public MenuItem {
  public:
    Item(int id, std::string title, bool separator, std::weak_ptr<std::function<void(int)>> changed)
        : id_(id), title_(std::move(title)), separator_(separator), changed_(std::move(changed)) {}

    int id() const { return id_; }
    std::string title() const override { return title_; }
    bool isSeparator() const override { return separator_; }
    void setEnabled(bool enabled) override { update(enabled_, enabled); }
    bool isEnabled() const override { return enabled_; }
    void setState(bool on) override {
        // The first call counts as a change even when it sets "off": from then on the item has a
        // check mark to show, so setState(false) on a fresh item must be announced too.
        bool changed = !hasState_ || state_ != on;
        hasState_ = true;
        state_ = on;
        if (changed)
            notify();
    }
    bool state() const override { return state_; }
    void setKeyEquivalent(const std::string& key) override { update(key_, key); }
    std::string keyEquivalent() const override { return key_; }
    void setKeyEquivalentModifierMask(unsigned mask) override { update(mask_, mask); }
    unsigned keyEquivalentModifierMask() const override { return mask_; }
    // No notification, since the action is not among the properties sent to the host.
    void setAction(std::function<void()> action) override { action_ = std::move(action); }
    bool hasAction() const override { return static_cast<bool>(action_); }
    const std::function<void()>& action() const { return action_; }

    // Adds the requested properties to an open a{sv} builder. The caller owns the builder and
    // closes it.
    void addProperties(GVariantBuilder* b, GVariant* names) const {
        // A separator has just its type; label, state and shortcut mean nothing for it.
        if (separator_) {
            if (wanted(names, "type"))
                g_variant_builder_add(b, "{sv}", "type", g_variant_new_string("separator"));
            return;
        }
        if (wanted(names, "label"))
            g_variant_builder_add(b, "{sv}", "label",
                                  g_variant_new_string(escapeMnemonic(title_).c_str()));
        if (wanted(names, "enabled"))
            g_variant_builder_add(b, "{sv}", "enabled", g_variant_new_boolean(enabled_));
        // Left out until setState() has been called, so a plain command is not drawn with an empty
        // check box.
        if (hasState_) {
            if (wanted(names, "toggle-type"))
                g_variant_builder_add(b, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
            if (wanted(names, "toggle-state"))
                g_variant_builder_add(b, "{sv}", "toggle-state",
                                      g_variant_new_int32(state_ ? 1 : 0));
        }
        // Without a key there is no shortcut, even if a modifier mask is set.
        if (!key_.empty() && wanted(names, "shortcut"))
            g_variant_builder_add(b, "{sv}", "shortcut", shortcut());
    }

  private:
    // [["Control", "Alt", "Shift", "Super", key]] with only the modifiers that are set.
    GVariant* shortcut() const {
        GVariantBuilder keys;
        g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
        const std::pair<unsigned, const char*> order[] = {
            {MenuModifier::Control, "Control"},
            {MenuModifier::Option, "Alt"},
            {MenuModifier::Shift, "Shift"},
            {MenuModifier::Command, "Super"},
        };
        // The order comes from the table, not from the bits: Shift and Control with the key "q"
        // give [["Control", "Shift", "q"]].
        for (const auto& [flag, name] : order) {
            if (mask_ & flag)
                g_variant_builder_add(&keys, "s", name);
        }
        g_variant_builder_add(&keys, "s", key_.c_str());
        // The protocol takes a list of key presses, each a list of names; here it holds exactly
        // one press.
        GVariantBuilder outer;
        g_variant_builder_init(&outer, G_VARIANT_TYPE("aas"));
        g_variant_builder_add_value(&outer, g_variant_builder_end(&keys));
        return g_variant_builder_end(&outer);
    }
    template <typename T>
    void update(T& field, const T& value) {
        if (field == value)
            return;
        field = value;
        notify();
    }
    void notify() {
        // lock() also keeps the function alive until the call returns.
        if (auto f = changed_.lock())
            (*f)(id_);
    }

    // Must stay the item's index in the menu's list plus one, because the menu finds items by
    // items_[id - 1].
    int id_;
    std::string title_;
    bool separator_;
    bool enabled_ = true;
    bool hasState_ = false;
    bool state_ = false;
    std::string key_;
    unsigned mask_ = 0;
    std::function<void()> action_;
    std::weak_ptr<std::function<void(int)>> changed_;
};

// The callback captures this, so it must not outlive the menu. The node is null if the XML does
// not parse, which exportOn() checks.
DbusMenu::DbusMenu()
    : changed_(std::make_shared<std::function<void(int)>>([this](int id) { itemChanged(id); })),
      node_(g_dbus_node_info_new_for_xml(kIntrospection, nullptr)) {}

DbusMenu::~DbusMenu() {
    // Dropped first, so that items still held elsewhere find their weak pointer expired instead of
    // calling into a half-destroyed menu. Unexporting then stops GDBus from calling with a
    // dangling pointer.
    changed_.reset();
    unexport();
}

// Appends an item and returns it shared with the caller. Ids follow the list: the first entry gets
// 1, the next 2, and separators use up ids as well. A key given here is combined with the Command
// modifier, sent to the host as "Super".
std::shared_ptr<MenuItem> DbusMenu::addItem(const std::string& title,
                                            const std::string& keyEquivalent) {
    auto item = std::make_shared<Item>(static_cast<int>(items_.size()) + 1, title, false, changed_);
    // Must come before the setters below: each of them may flush right away, and the flush reads
    // items_[id - 1].
    items_.push_back(item);
    if (!keyEquivalent.empty()) {
        item->setKeyEquivalent(keyEquivalent);
        item->setKeyEquivalentModifierMask(MenuModifier::Command);
    }
    ++revision_;
    // The parent 0 tells the host that the root's list of children has changed and has to be read
    // again.
    emit({"LayoutUpdated", takeVariant(g_variant_new("(ui)", revision_, 0))});
    return item;
}

void DbusMenu::addSeparator() {
    items_.push_back(
        std::make_shared<Item>(static_cast<int>(items_.size()) + 1, "", true, changed_));
    ++revision_;
    emit({"LayoutUpdated", takeVariant(g_variant_new("(ui)", revision_, 0))});
}

std::size_t DbusMenu::itemCount() const {
    return items_.size();
}

std::shared_ptr<MenuItem> DbusMenu::itemAt(std::size_t index) const {
    // An index past the end gives null rather than an error.
    return index < items_.size() ? items_[index] : nullptr;
}

void DbusMenu::setWillOpenHandler(std::function<void()> handler) {
    willOpen_ = std::move(handler);
}

void DbusMenu::setActionRunner(std::function<void(std::function<void()>)> runner) {
    runAction_ = std::move(runner);
}

// Called by an item after a change. Outside a batch the signal goes out at once; inside one the id
// waits, so a handler that updates five items causes one signal, not five.
void DbusMenu::itemChanged(int id) {
    pending_.insert(id);
    if (batchDepth_ == 0)
        flush();
}

void DbusMenu::flush() {
    if (pending_.empty())
        return;
    GVariantBuilder updated;
    g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
    // The null name list sends each item's full set of properties, not just the one that changed.
    for (int id : pending_) {
        g_variant_builder_add_value(&updated, itemProperties(id, nullptr));
    }
    pending_.clear();
    GVariantBuilder removed;
    g_variant_builder_init(&removed, G_VARIANT_TYPE("a(ias)"));
    ++revision_;
    // g_variant_new closes both builders through their pointers, so neither is ended by hand.
    GVariant* params = g_variant_new("(a(ia{sv})a(ias))", &updated, &removed);
    emit({"ItemsPropertiesUpdated", takeVariant(params)});
}

// Builds the pair (id, properties) as a floating variant. The id must be 0 or that of an existing
// item, as the lookup is not range-checked here; ids from the bus pass knownId() first.
GVariant* DbusMenu::itemProperties(int id, GVariant* names) const {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    // The root is no item of its own. Its one property tells the host that it has a submenu to
    // open.
    if (id == 0) {
        if (wanted(names, "children-display"))
            g_variant_builder_add(&props, "{sv}", "children-display",
                                  g_variant_new_string("submenu"));
    } else {
        items_[id - 1]->addProperties(&props, names);
    }
    return g_variant_new("(ia{sv})", id, &props);
}

// Builds (id, properties, children) for one node and, for the root, its items below it. As in
// itemProperties(), the id has to be checked beforehand. The name list applies to every level.
GVariant* DbusMenu::layout(int id, int depth, GVariant* names) const {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    if (id == 0) {
        if (wanted(names, "children-display"))
            g_variant_builder_add(&props, "{sv}", "children-display",
                                  g_variant_new_string("submenu"));
    } else {
        items_[id - 1]->addProperties(&props, names);
    }
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    // Depth 0 asks for the node alone. Depth 1 on the root lists the items and passes 0 down to
    // them; -1 stays -1. Items have no children, so the recursion ends one level below the root.
    if (id == 0 && depth != 0) {
        // Any negative depth means "all levels"; counting it down would overflow at the
        // smallest int, which any bus client may send.
        const int below = depth > 0 ? depth - 1 : -1;
        for (const auto& item : items_) {
            // Each child is boxed in a variant because a D-Bus type cannot contain itself.
            g_variant_builder_add(&children, "v", layout(item->id(), below, names));
        }
    }
    return g_variant_new("(ia{sv}av)", id, &props, &children);
}

// Lets the program refresh the menu just before it opens and tells whether property changes are
// waiting. Only the root opens, so other ids answer false without running the handler.
bool DbusMenu::aboutToShow(int id) {
    if (id != 0)
        return false;
    // While the depth is above 0, itemChanged() collects without sending. A counter instead of a
    // flag keeps the batch closed until the outermost call ends.
    ++batchDepth_;
    if (willOpen_)
        willOpen_();
    --batchDepth_;
    // The ids are left pending so that the reply can go out first. If the handler disables item 2,
    // the result is true and id 2 still waits for its signal.
    return !pending_.empty();
}

// The result says whether the id exists, not whether something happened: a click on a disabled
// item or a separator, or an unknown kind of event, still returns true.
bool DbusMenu::event(int id, const std::string& eventId) {
    if (!knownId(id))
        return false;
    if (eventId == "clicked" && id > 0) {
        const auto& item = items_[id - 1];
        // Checked here as well, because the host may be showing an older state of the menu when
        // the click comes.
        if (item->isEnabled() && item->hasAction()) {
            // The runner gets its own copy of the action and decides when to run it. Without one
            // the action runs right here, before the D-Bus reply is sent.
            if (runAction_)
                runAction_(item->action());
            else
                item->action()();
        }
    } else if (eventId == "opened" && id == 0) {
        // Some hosts announce the opening only by this event, without AboutToShow.
        aboutToShow(0);
    }
    return true;
}

// The methods of com.canonical.dbusmenu; the introspection data above lists the same.
std::span<const DbusMethod<DbusMenu>> DbusMenu::methods() {
    // The second column is the type of the whole argument tuple. It has to agree with the format
    // string its handler unpacks with, since g_variant_get requires a matching type. The table is
    // static, so the returned span stays valid.
    static const DbusMethod<DbusMenu> table[] = {
        {"GetLayout", "(iias)", &DbusMenu::onGetLayout},
        {"GetGroupProperties", "(aias)", &DbusMenu::onGetGroupProperties},
        {"GetProperty", "(is)", &DbusMenu::onGetProperty},
        {"Event", "(isvu)", &DbusMenu::onEvent},
        {"EventGroup", "(a(isvu))", &DbusMenu::onEventGroup},
        {"AboutToShow", "(i)", &DbusMenu::onAboutToShow},
        {"AboutToShowGroup", "(ai)", &DbusMenu::onAboutToShowGroup},
    };
    return table;
}

std::vector<std::string> DbusMenu::methodTableMismatches() {
    // The qualifier is needed: the bare name would find this member function instead of the free
    // one.
    return lm::methodTableMismatches(kIntrospection, methods());
}

DbusMenu::CallResult DbusMenu::call(const std::string& method, GVariant* parameters) {
    return dispatchCall(methods(), *this, method, parameters);
}

namespace {

DbusReply unknownId(gint32 id) {
    return DbusReply::error(kUnknownId, "no menu item with id " + std::to_string(id));
}

}  // namespace

DbusReply DbusMenu::onGetLayout(GVariant* parameters) {
    gint32 parent = 0, depth = 0;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
    // "@as" hands out a new reference, which this pointer releases on every return path.
    VariantPtr owned(names);
    if (!knownId(parent))
        return unknownId(parent);
    return DbusReply::value(
        g_variant_new("(u@(ia{sv}av))", revision_, layout(parent, depth, names)));
}

// Answers for many items at once. Unknown ids are skipped instead of failing the call, so the
// reply may be shorter than the request.
DbusReply DbusMenu::onGetGroupProperties(GVariant* parameters) {
    GVariant *ids = nullptr, *names = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids, &names);
    VariantPtr ownedIds(ids), ownedNames(names);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    gsize n = 0;
    // Points into the ids variant, which ownedIds keeps alive through the loop. An empty array
    // gives n = 0 and the pointer is not read.
    const gint32* list =
        static_cast<const gint32*>(g_variant_get_fixed_array(ids, &n, sizeof(gint32)));
    for (gsize i = 0; i < n; ++i) {
        if (knownId(list[i]))
            g_variant_builder_add_value(&out, itemProperties(list[i], names));
    }
    return DbusReply::value(g_variant_new("(a(ia{sv}))", &out));
}

// Reads one property by building the item's dictionary with a filter of one name and taking the
// value out again. For item 2 and "enabled" that is (2, {"enabled": true}), then its child 1, then
// true.
DbusReply DbusMenu::onGetProperty(GVariant* parameters) {
    gint32 id = 0;
    const gchar* name = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &name);
    if (!knownId(id))
        return unknownId(id);
    const gchar* one[] = {name, nullptr};
    VariantPtr names = takeVariant(g_variant_new_strv(one, 1));
    VariantPtr props = takeVariant(itemProperties(id, names.get()));
    VariantPtr dict = takeVariant(g_variant_get_child_value(props.get(), 1));
    GVariant* value = g_variant_lookup_value(dict.get(), name, nullptr);
    // Also reached for a known property the item does not carry now, such as "toggle-state" before
    // any setState().
    if (!value)
        return DbusReply::error(kInvalidArgs, std::string("item has no property ") + name);
    // The lookup returned a reference of our own; the reply tuple takes another, so ours is
    // released at the end.
    VariantPtr ownedValue(value);
    return DbusReply::value(g_variant_new("(v)", value));
}

DbusReply DbusMenu::onEvent(GVariant* parameters) {
    gint32 id = 0;
    const gchar* eventId = nullptr;
    // The two nulls skip the event's data and timestamp, which are not used.
    g_variant_get(parameters, "(i&svu)", &id, &eventId, nullptr, nullptr);
    if (!event(id, eventId))
        return unknownId(id);
    return DbusReply::value(g_variant_new("()"));
}

// Handles the events in order and reports the ids that do not exist. Out of three events with one
// unknown id 9 the reply is [9]; if all three are unknown the call fails. An empty group succeeds
// with an empty list.
DbusReply DbusMenu::onEventGroup(GVariant* parameters) {
    GVariantIter* it = nullptr;
    // This format allocates the iterator, so it has to be freed after the loop.
    g_variant_get(parameters, "(a(isvu))", &it);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gsize total = g_variant_iter_n_children(it), failed = 0;
    gint32 id = 0;
    const gchar* eventId = nullptr;
    while (g_variant_iter_next(it, "(i&svu)", &id, &eventId, nullptr, nullptr)) {
        if (!event(id, eventId)) {
            g_variant_builder_add(&errors, "i", id);
            ++failed;
        }
    }
    g_variant_iter_free(it);
    if (total > 0 && failed == total) {
        // A builder that is not ended must be cleared, or what it holds leaks.
        g_variant_builder_clear(&errors);
        return DbusReply::error(kUnknownId, "none of the menu items exist");
    }
    return DbusReply::value(g_variant_new("(ai)", &errors));
}

DbusReply DbusMenu::onAboutToShow(GVariant* parameters) {
    gint32 id = 0;
    g_variant_get(parameters, "(i)", &id);
    if (!knownId(id))
        return unknownId(id);
    return DbusReply::value(g_variant_new("(b)", aboutToShow(id)));
}

// Prepares several menus in one call. With three items and the ids [0, 3, 9], 0 is listed as
// updated if changes are pending, 3 appears in neither list and 9 goes to the errors. Unlike
// EventGroup, it succeeds even when no id is known.
DbusReply DbusMenu::onAboutToShowGroup(GVariant* parameters) {
    GVariant* ids = nullptr;
    g_variant_get(parameters, "(@ai)", &ids);
    VariantPtr owned(ids);
    gsize n = 0;
    const gint32* list =
        static_cast<const gint32*>(g_variant_get_fixed_array(ids, &n, sizeof(gint32)));
    GVariantBuilder updates, errors;
    g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    for (gsize i = 0; i < n; ++i) {
        if (!knownId(list[i]))
            g_variant_builder_add(&errors, "i", list[i]);
        else if (aboutToShow(list[i]))
            g_variant_builder_add(&updates, "i", list[i]);
    }
    return DbusReply::value(g_variant_new("(aiai)", &updates, &errors));
}

// These values are fixed for the life of the menu, so no change signal is needed. Null stands for
// an unknown name, which the GDBus callback below turns into an error.
VariantPtr DbusMenu::property(const std::string& name) const {
    if (name == "Version")
        return takeVariant(g_variant_new_uint32(3));
    if (name == "TextDirection")
        return takeVariant(g_variant_new_string("ltr"));
    if (name == "Status")
        return takeVariant(g_variant_new_string("normal"));
    if (name == "IconThemePath")
        return takeVariant(g_variant_new_strv(nullptr, 0));
    return nullptr;
}

// Sends to every listener on the bus, as no destination is given. Before export and after
// unexport() signals are dropped; a host that comes later reads the current state with GetLayout.
// A failed send is ignored.
void DbusMenu::emit(const Signal& s) {
    if (!connection_ || registration_ == 0)
        return;
    g_dbus_connection_emit_signal(connection_, nullptr, path_.c_str(), kInterface, s.name.c_str(),
                                  s.parameters.get(), nullptr);
}

namespace {

// GDBus entry point for method calls; self is the menu given at registration. The handlers return
// an error only when the call changed nothing, so afterCall() can be skipped then.
void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* menu = static_cast<DbusMenu*>(self);
    DbusMenu::CallResult r = menu->call(method, parameters);
    returnReply(invocation, r);
    // The reply goes out before the signals that describe what the call changed.
    if (r.ok())
        menu->afterCall();
}

GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* name, GError** error, gpointer self) {
    VariantPtr v = static_cast<DbusMenu*>(self)->property(name);
    if (!v) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
        return nullptr;
    }
    // GDBus takes over the returned reference, hence release(). On null it expects the error to be
    // set, as done above.
    return v.release();
}

// There is no setter because the interface declares its properties read-only.
const GDBusInterfaceVTable kVTable = {onMethodCall, onGetProperty, nullptr, {}};

}  // namespace

// Puts the menu on the bus at the given path, leaving any earlier place first. If this fails, the
// menu is therefore exported nowhere. No reference to the connection is taken, so it must stay
// alive until unexport().
bool DbusMenu::exportOn(GDBusConnection* connection, const char* path) {
    unexport();
    if (!connection || !node_)
        return false;
    ErrorSlot err;
    guint id = g_dbus_connection_register_object(connection, path, node_->interfaces[0], &kVTable,
                                                 this, nullptr, err.out());
    // GDBus returns 0 on failure, for example when the path already has this interface. The fields
    // are set only after success, so emit() stays silent otherwise.
    if (id == 0)
        return false;
    connection_ = connection;
    path_ = path;
    registration_ = id;
    return true;
}

// Can be called repeatedly: the fields are cleared, so a second call finds nothing to unregister.
// exportOn() and the destructor rely on this.
void DbusMenu::unexport() {
    if (connection_ && registration_ != 0)
        g_dbus_connection_unregister_object(connection_, registration_);
    registration_ = 0;
    connection_ = nullptr;
}

}  // namespace lm
