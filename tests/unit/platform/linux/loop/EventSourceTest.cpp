#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/loop/EventSource.h"

namespace lm {
namespace {

struct ContextUnref {
    void operator()(GMainContext* c) const { g_main_context_unref(c); }
};

// One loop iteration without blocking, on a context of the test's own.
TEST(EventSource, DispatchesWhenAHookSaysReadyAndOnlyThen) {
    std::unique_ptr<GMainContext, ContextUnref> context(g_main_context_new());
    bool ready = false;
    std::vector<std::string> calls;
    SourcePtr source = attachEventSource(
        "test", G_PRIORITY_DEFAULT,
        {[&] {
             calls.push_back("prepare");
             return false;
         },
         [&] {
             calls.push_back("check");
             return ready;
         },
         [&] { calls.push_back("dispatch"); }},
        context.get());

    g_main_context_iteration(context.get(), FALSE);
    EXPECT_EQ(calls, (std::vector<std::string>{"prepare", "check"}));

    calls.clear();
    ready = true;
    g_main_context_iteration(context.get(), FALSE);
    EXPECT_EQ(calls, (std::vector<std::string>{"prepare", "check", "dispatch"}));
}

TEST(EventSource, WithoutPrepareAndCheckItWakesByItsReadyTime) {
    std::unique_ptr<GMainContext, ContextUnref> context(g_main_context_new());
    int dispatched = 0;
    SourcePtr source =
        attachEventSource("test", G_PRIORITY_DEFAULT, {{}, {}, [&] { ++dispatched; }}, context.get());
    g_main_context_iteration(context.get(), FALSE);
    EXPECT_EQ(dispatched, 0);
    g_source_set_ready_time(source.get(), 0);
    g_main_context_iteration(context.get(), FALSE);
    EXPECT_EQ(dispatched, 1);
}

TEST(EventSource, TheHooksGoWithTheSource) {
    std::unique_ptr<GMainContext, ContextUnref> context(g_main_context_new());
    auto token = std::make_shared<int>(0);
    SourcePtr source = attachEventSource("test", G_PRIORITY_DEFAULT,
                                         {[token] { return false; }, {}, [] {}}, context.get());
    EXPECT_EQ(token.use_count(), 2);
    source.reset();
    EXPECT_EQ(token.use_count(), 1);
}

}  // namespace
}  // namespace lm
