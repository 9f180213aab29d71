#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/dbus/DbusMenu.h"
#include "platform/linux/dbus/MethodTable.h"
#include "platform/linux/dbus/Tray.h"

namespace lm {
namespace {

TEST(MethodTable, EveryExportedInterfaceAnswersWhatItsIntrospectionLists) {
    EXPECT_EQ(DbusMenu::methodTableMismatches(), std::vector<std::string>{});
    EXPECT_EQ(trayMethodTableMismatches(), std::vector<std::string>{});
}

// A two-method object whose table a case can get wrong in each way.
struct Counter {
    int calls = 0;
    DbusReply add(GVariant*) {
        ++calls;
        return DbusReply::value(g_variant_new("()"));
    }
};

constexpr const char* kCounterXml = R"xml(<node><interface name="org.example.Counter">
  <method name="Add"><arg type="i" direction="in"/><arg type="s" direction="in"/>
    <arg type="u" direction="out"/></method>
  <method name="Reset"/>
</interface></node>)xml";

TEST(MethodTable, SaysWhereTableAndIntrospectionDisagree) {
    struct Case {
        const char* what;
        std::vector<DbusMethod<Counter>> table;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"alike", {{"Add", "(is)", &Counter::add}, {"Reset", "()", &Counter::add}}, {}},
        {"other argument types",
         {{"Add", "(si)", &Counter::add}, {"Reset", "()", &Counter::add}},
         {"Add: introspection (is), table (si)"}},
        {"an out-argument taken for an in-argument",
         {{"Add", "(isu)", &Counter::add}, {"Reset", "()", &Counter::add}},
         {"Add: introspection (is), table (isu)"}},
        {"a method without a row", {{"Add", "(is)", &Counter::add}},
         {"Reset: in the introspection data only"}},
        {"a row without a method",
         {{"Add", "(is)", &Counter::add}, {"Reset", "()", &Counter::add},
          {"Undo", "()", &Counter::add}},
         {"Undo: in the table only"}},
        {"a method twice",
         {{"Add", "(is)", &Counter::add}, {"Add", "(is)", &Counter::add},
          {"Reset", "()", &Counter::add}},
         {"Add: in the table more than once"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(methodTableMismatches<Counter>(kCounterXml, c.table), c.expected) << c.what;
    }
}

TEST(MethodTable, CallsTheRowOnlyWithItsArguments) {
    const DbusMethod<Counter> table[] = {{"Add", "(is)", &Counter::add}};
    Counter counter;
    struct Case {
        const char* method;
        GVariant* params;
        bool answered;
    };
    const Case cases[] = {
        {"Add", g_variant_new("(is)", 1, "x"), true},
        {"Add", g_variant_new("(i)", 1), false},
        {"Add", nullptr, false},
        {"Reset", g_variant_new("()"), false},
    };
    for (const Case& c : cases) {
        VariantPtr owned = takeVariant(c.params);
        const int before = counter.calls;
        DbusReply r = dispatchCall<Counter>(table, counter, c.method, owned.get());
        EXPECT_EQ(counter.calls - before, c.answered ? 1 : 0) << c.method;
        EXPECT_EQ(r.ok(), c.answered) << c.method;
        if (!c.answered) {
            EXPECT_EQ(r.errorName, "org.freedesktop.DBus.Error.InvalidArgs");
            EXPECT_EQ(r.errorMessage, std::string("unknown method or wrong arguments: ") + c.method);
        }
    }
}

}  // namespace
}  // namespace lm
