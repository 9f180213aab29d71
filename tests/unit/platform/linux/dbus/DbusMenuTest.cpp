#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/dbus/DbusMenu.h"

namespace lm {
namespace {

// A small menu: heading, separator, a check item with a shortcut, a plain item.
class DbusMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        heading = menu.addItem("Ledge_Meter", "");
        heading->setEnabled(false);
        menu.addSeparator();
        check = menu.addItem("HUD anzeigen", "");
        check->setKeyEquivalent("n");
        check->setKeyEquivalentModifierMask(MenuModifier::Option | MenuModifier::Command);
        check->setAction([this] { ran.push_back("hud"); });
        quit = menu.addItem("Beenden", "q");
        quit->setAction([this] { ran.push_back("quit"); });
        menu.setActionRunner(
            [this](std::function<void()> action) { deferred.push_back(std::move(action)); });
    }
    DbusMenu::CallResult call(const char* method, GVariant* params) {
        glib::Variant owned = glib::takeVariant(params);
        return menu.call(method, owned.get());
    }
    // The properties of one item as GetLayout reports them, printed.
    std::string props(int id) {
        auto r = call("GetLayout", g_variant_new("(ii@as)", id, 0, g_variant_new_strv(nullptr, 0)));
        EXPECT_TRUE(r.ok()) << r.errorMessage;
        if (!r.ok())
            return "";
        glib::Variant layout = glib::takeVariant(g_variant_get_child_value(r.reply.get(), 1));
        glib::Variant dict = glib::takeVariant(g_variant_get_child_value(layout.get(), 1));
        glib::String text(g_variant_print(dict.get(), FALSE));
        return text.get();
    }
    static bool needUpdate(const DbusMenu::CallResult& r) {
        gboolean b = FALSE;
        g_variant_get(r.reply.get(), "(b)", &b);
        return b;
    }
    void runDeferred() {
        auto work = std::move(deferred);
        deferred.clear();
        for (auto& w : work)
            w();
    }

    DbusMenu menu;
    std::shared_ptr<MenuItem> heading, check, quit;
    std::vector<std::string> ran;
    std::vector<std::function<void()>> deferred;
};

TEST_F(DbusMenuTest, LayoutDescribesEveryItem) {
    auto r = call("GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    ASSERT_TRUE(r.ok());
    glib::Variant layout = glib::takeVariant(g_variant_get_child_value(r.reply.get(), 1));
    glib::Variant children = glib::takeVariant(g_variant_get_child_value(layout.get(), 2));
    EXPECT_EQ(g_variant_n_children(children.get()), 4u);

    EXPECT_EQ(props(0), "{'children-display': <'submenu'>}");
    EXPECT_EQ(props(1), "{'label': <'Ledge__Meter'>, 'enabled': <false>}");
    EXPECT_EQ(props(2), "{'type': <'separator'>}");
    EXPECT_EQ(
        props(3),
        "{'label': <'HUD anzeigen'>, 'enabled': <true>, 'shortcut': <[['Alt', 'Super', 'n']]>}");
    EXPECT_EQ(props(4),
              "{'label': <'Beenden'>, 'enabled': <true>, 'shortcut': <[['Super', 'q']]>}");
}

// A bus client chooses the depth: every negative one (the smallest int included) lists all
// levels, zero lists none.
TEST_F(DbusMenuTest, LayoutDepthFromAnyClientIsSafe) {
    const struct {
        gint32 depth;
        gsize children;
    } cases[] = {{0, 0}, {1, 4}, {G_MAXINT32, 4}, {-1, 4}, {G_MININT32, 4}};
    for (const auto& c : cases) {
        auto r =
            call("GetLayout", g_variant_new("(ii@as)", 0, c.depth, g_variant_new_strv(nullptr, 0)));
        ASSERT_TRUE(r.ok()) << c.depth;
        glib::Variant layout = glib::takeVariant(g_variant_get_child_value(r.reply.get(), 1));
        glib::Variant children = glib::takeVariant(g_variant_get_child_value(layout.get(), 2));
        EXPECT_EQ(g_variant_n_children(children.get()), c.children) << c.depth;
    }
}

TEST_F(DbusMenuTest, AboutToShowRefreshesStatesBeforeReplying) {
    int opened = 0;
    menu.setWillOpenHandler([&] {
        ++opened;
        check->setState(true);
    });
    unsigned before = menu.revision();
    auto r = call("AboutToShow", g_variant_new("(i)", 0));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(needUpdate(r));
    menu.afterCall();
    EXPECT_GT(menu.revision(), before);
    EXPECT_EQ(props(3),
              "{'label': <'HUD anzeigen'>, 'enabled': <true>, 'toggle-type': <'checkmark'>, "
              "'toggle-state': <1>, 'shortcut': <[['Alt', 'Super', 'n']]>}");

    // Nothing changed this time: no update needed.
    r = call("AboutToShow", g_variant_new("(i)", 0));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(opened, 2);
    EXPECT_FALSE(needUpdate(r));
}

TEST_F(DbusMenuTest, ClickRunsTheItemsActionAfterTheCall) {
    auto r = call("Event", g_variant_new("(isvu)", 3, "clicked", g_variant_new_int32(0), 0u));
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(ran.empty()) << "the action waits until the reply is out";
    runDeferred();
    EXPECT_EQ(ran, (std::vector<std::string>{"hud"}));

    // Other events and clicks on items without an action or disabled ones do nothing.
    check->setEnabled(false);
    for (int id : {0, 1, 2, 3}) {
        EXPECT_TRUE(
            call("Event", g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u)).ok());
    }
    EXPECT_TRUE(
        call("Event", g_variant_new("(isvu)", 4, "hovered", g_variant_new_int32(0), 0u)).ok());
    runDeferred();
    EXPECT_EQ(ran, (std::vector<std::string>{"hud"}));
}

TEST_F(DbusMenuTest, UnknownIdsAndMalformedCallsAreErrorsThatChangeNothing) {
    int opened = 0;
    menu.setWillOpenHandler([&] { ++opened; });
    struct Case {
        const char* method;
        GVariant* params;
        const char* error;
    };
    const Case cases[] = {
        {"Event", g_variant_new("(isvu)", 99, "clicked", g_variant_new_int32(0), 0u),
         "com.canonical.dbusmenu.Error.UnknownId"},
        {"Event", g_variant_new("(isvu)", -1, "clicked", g_variant_new_int32(0), 0u),
         "com.canonical.dbusmenu.Error.UnknownId"},
        {"Event", g_variant_new("(is)", 4, "clicked"), "org.freedesktop.DBus.Error.InvalidArgs"},
        {"Event", nullptr, "org.freedesktop.DBus.Error.InvalidArgs"},
        {"AboutToShow", g_variant_new("(i)", 5), "com.canonical.dbusmenu.Error.UnknownId"},
        {"AboutToShow", g_variant_new("(s)", "0"), "org.freedesktop.DBus.Error.InvalidArgs"},
        {"GetLayout", g_variant_new("(ii@as)", 12, -1, g_variant_new_strv(nullptr, 0)),
         "com.canonical.dbusmenu.Error.UnknownId"},
        {"GetProperty", g_variant_new("(is)", 8, "label"),
         "com.canonical.dbusmenu.Error.UnknownId"},
        {"GetProperty", g_variant_new("(is)", 2, "label"),
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"Explode", g_variant_new("()"), "org.freedesktop.DBus.Error.InvalidArgs"},
    };
    unsigned revision = menu.revision();
    for (const Case& c : cases) {
        auto r = call(c.method, c.params);
        EXPECT_EQ(r.errorName, c.error) << c.method;
        EXPECT_FALSE(r.reply) << c.method;
    }
    runDeferred();
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(menu.revision(), revision);
}

TEST_F(DbusMenuTest, GroupCallsReportTheIdsTheyCouldNotUse) {
    GVariantBuilder events;
    g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
    g_variant_builder_add(&events, "(isvu)", 4, "clicked", g_variant_new_int32(0), 0u);
    g_variant_builder_add(&events, "(isvu)", 42, "clicked", g_variant_new_int32(0), 0u);
    auto r = call("EventGroup", g_variant_new("(a(isvu))", &events));
    ASSERT_TRUE(r.ok());
    glib::String printed(g_variant_print(r.reply.get(), FALSE));
    EXPECT_STREQ(printed.get(), "([42],)");
    runDeferred();
    EXPECT_EQ(ran, (std::vector<std::string>{"quit"}));

    const gint32 ids[] = {0, 3, 77};
    r = call("AboutToShowGroup",
             g_variant_new(
                 "(@ai)", g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, ids, 3, sizeof(gint32))));
    ASSERT_TRUE(r.ok());
    printed.reset(g_variant_print(r.reply.get(), FALSE));
    EXPECT_STREQ(printed.get(), "([], [77])");

    r = call("GetProperty", g_variant_new("(is)", 4, "label"));
    ASSERT_TRUE(r.ok());
    printed.reset(g_variant_print(r.reply.get(), FALSE));
    EXPECT_STREQ(printed.get(), "(<'Beenden'>,)");
}

}  // namespace
}  // namespace lm
