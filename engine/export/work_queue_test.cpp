#include "engine/export/work_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vistrel {
namespace {

// Work runs in the order given, on the queue's thread while it runs and at
// once otherwise; a failed piece fails the queue until it starts again, and
// a wait for a ticket never given does not hang.
TEST(WorkQueue, RunsInOrderAndTellsFailures) {
    WorkQueue queue;
    std::vector<int> ran;
    const std::thread::id giver = std::this_thread::get_id();
    bool elsewhere = false;

    EXPECT_EQ(queue.give([&] { return ran.push_back(0), true; }), 1u);
    EXPECT_TRUE(queue.done(1));

    ASSERT_TRUE(queue.start());
    for (int i = 1; i <= 50; ++i) {
        queue.give([&, i] {
            elsewhere = elsewhere || std::this_thread::get_id() != giver;
            ran.push_back(i);
            return i != 20;
        });
    }
    const std::uint64_t last = queue.lastTicket();
    EXPECT_EQ(last, 51u);
    queue.waitFor(last);
    EXPECT_TRUE(queue.done(last));
    queue.waitFor(last + 100);
    EXPECT_TRUE(queue.failed());
    EXPECT_FALSE(queue.finish());
    EXPECT_FALSE(queue.running());
    EXPECT_TRUE(elsewhere);
    ASSERT_EQ(ran.size(), 51u);
    for (int i = 0; i <= 50; ++i)
        EXPECT_EQ(ran[std::size_t(i)], i);

    ASSERT_TRUE(queue.start());
    EXPECT_FALSE(queue.failed());
    queue.give([] { return true; });
    EXPECT_TRUE(queue.finish());
}

}  // namespace
}  // namespace vistrel
