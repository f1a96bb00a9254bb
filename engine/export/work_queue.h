// A thread of its own running pieces of work one after the other, in the
// order they were given. Each piece gets a ticket (1, 2, ...); the giver may
// wait until the work up to a ticket is done. A piece that returns false
// marks the queue failed; the pieces after it still run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vistrel {

class WorkQueue {
public:
    WorkQueue() = default;
    // Waits for the work given and ends the thread.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Starts the thread; false when it cannot be made.
    bool start();
    bool running() const { return thread_.joinable(); }

    // Gives a piece of work and returns its ticket; without a running thread
    // the piece runs at once.
    std::uint64_t give(std::function<bool()> work);
    // Waits until the work up to ticket is done (at once for 0 or a ticket
    // already done).
    void waitFor(std::uint64_t ticket);
    // Waits for all the work given, ends the thread and returns whether no
    // piece failed since the start; the queue may be started again.
    bool finish();

    std::uint64_t lastTicket() const { return given_; }
    // Whether the work up to ticket is done, without waiting.
    bool done(std::uint64_t ticket) const { return ticket <= done_.load(std::memory_order_acquire); }
    bool failed() const { return failed_.load(std::memory_order_acquire); }

private:
    void run();

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_, doneChanged_;
    std::deque<std::function<bool()>> pieces_;
    bool stopping_ = false;
    std::uint64_t given_ = 0;  // the giver's own
    std::atomic<std::uint64_t> done_{0};
    std::atomic<bool> failed_{false};
};

}  // namespace vistrel
