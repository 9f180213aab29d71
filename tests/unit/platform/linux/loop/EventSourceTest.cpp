#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/UniqueFd.h"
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

// The check hook sees what the poll found on the descriptor: nothing until the other end
// writes, then input, then a hang-up once it closes.
TEST(EventSource, TheCheckHookSeesWhatThePollFoundOnTheDescriptor) {
    std::unique_ptr<GMainContext, ContextUnref> context(g_main_context_new());
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    std::vector<GIOCondition> seen;
    GSource* raw = nullptr;
    SourcePtr source = attachEventSource("test", G_PRIORITY_DEFAULT,
                                         {{},
                                          [&] {
                                              seen.push_back(polledEvents(raw));
                                              return false;
                                          },
                                          {}},
                                         context.get(), readEnd.get());
    raw = source.get();

    g_main_context_iteration(context.get(), FALSE);
    ASSERT_EQ(::write(writeEnd.get(), "x", 1), 1);
    g_main_context_iteration(context.get(), FALSE);
    writeEnd.reset();
    g_main_context_iteration(context.get(), FALSE);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[1], G_IO_IN);
    EXPECT_TRUE(seen[2] & G_IO_HUP) << seen[2];
}

TEST(EventSource, WithoutADescriptorThePollFindsNothing) {
    std::unique_ptr<GMainContext, ContextUnref> context(g_main_context_new());
    SourcePtr source =
        attachEventSource("test", G_PRIORITY_DEFAULT, {{}, {}, [] {}}, context.get());
    EXPECT_EQ(polledEvents(source.get()), 0);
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
