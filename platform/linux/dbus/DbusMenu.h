#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/StatusItem.h"
#include "platform/linux/GLibHandles.h"
#include "platform/linux/dbus/MethodTable.h"

namespace lm {

// A menu served over com.canonical.dbusmenu. Item 0 is the root; the items follow with
// ids 1, 2, ... in the order they were added. Property changes are announced to the host
// with ItemsPropertiesUpdated; the "menu will open" handler runs inside AboutToShow so the
// reply already reflects the refreshed states.
class DbusMenu : public Menu {
  public:
    DbusMenu();
    ~DbusMenu() override;
    DbusMenu(const DbusMenu&) = delete;
    DbusMenu& operator=(const DbusMenu&) = delete;

    std::shared_ptr<MenuItem> addItem(const std::string& title,
                                      const std::string& keyEquivalent) override;
    void addSeparator() override;
    std::size_t itemCount() const override;
    std::shared_ptr<MenuItem> itemAt(std::size_t index) const override;
    void setWillOpenHandler(std::function<void()> handler) override;

    // Serves the menu at `path`; false when the object could not be registered.
    bool exportOn(GDBusConnection* connection, const char* path);
    void unexport();

    using CallResult = DbusReply;
    // Handles one method call of the interface; actions of clicked items are handed to
    // `runAction` (deferred by the exported object so the reply goes out first).
    CallResult call(const std::string& method, GVariant* parameters);
    // Where the method table and the introspection data disagree; empty when they agree.
    static std::vector<std::string> methodTableMismatches();
    void setActionRunner(std::function<void(std::function<void()>)> runner);
    // Announces what the last call changed; the exported object calls it after replying.
    void afterCall() { flush(); }
    VariantPtr property(const std::string& name) const;
    unsigned revision() const { return revision_; }

    class Item;

  private:
    struct Signal {
        std::string name;
        VariantPtr parameters;
    };
    static std::span<const DbusMethod<DbusMenu>> methods();
    DbusReply onGetLayout(GVariant* parameters);
    DbusReply onGetGroupProperties(GVariant* parameters);
    DbusReply onGetProperty(GVariant* parameters);
    DbusReply onEvent(GVariant* parameters);
    DbusReply onEventGroup(GVariant* parameters);
    DbusReply onAboutToShow(GVariant* parameters);
    DbusReply onAboutToShowGroup(GVariant* parameters);

    GVariant* itemProperties(int id, GVariant* names) const;
    GVariant* layout(int id, int depth, GVariant* names) const;
    bool knownId(int id) const { return id >= 0 && id <= static_cast<int>(items_.size()); }
    void itemChanged(int id);
    void flush();
    bool aboutToShow(int id);
    bool event(int id, const std::string& eventId);
    void emit(const Signal& s);

    std::vector<std::shared_ptr<Item>> items_;
    std::shared_ptr<std::function<void(int)>> changed_;
    std::function<void()> willOpen_;
    std::function<void(std::function<void()>)> runAction_;
    std::set<int> pending_;
    int batchDepth_ = 0;
    unsigned revision_ = 1;
    GDBusConnection* connection_ = nullptr;
    std::string path_;
    guint registration_ = 0;
    NodeInfoPtr node_;
};

}  // namespace lm
