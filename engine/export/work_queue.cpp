/*
 * Runs pieces of work on one worker thread, in the order they were given. give numbers each piece;
 * with no thread it runs the piece at once, otherwise it queues it in pieces_ under mutex_. run
 * takes pieces off the front, runs each with the lock released, then counts it in done_ and wakes
 * anyone blocked in waitFor. Since one thread runs the pieces in order, done_ reaching n means
 * tickets 1 to n are finished. finish sets stopping_ and joins, and the worker empties the queue
 * before it leaves.
 */
#include "engine/export/work_queue.h"

#include <algorithm>
#include <system_error>

namespace vistrel {

WorkQueue::~WorkQueue() {
    finish();
}

bool WorkQueue::start() {
    if (running())
        return true;
    failed_.store(false, std::memory_order_release);
    stopping_ = false;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

std::uint64_t WorkQueue::give(std::function<bool()> work) {
    const std::uint64_t ticket = ++given_;
    if (!running()) {
        if (!work())
            failed_.store(true, std::memory_order_release);
        // With no thread, every earlier piece has already run, so done_ can jump straight to this
        // ticket.
        done_.store(ticket, std::memory_order_release);
        return ticket;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        pieces_.push_back(std::move(work));
    }
    wake_.notify_one();
    return ticket;
}

void WorkQueue::waitFor(std::uint64_t ticket) {
    // A ticket this queue never gave waits for all it did give.
    ticket = std::min(ticket, given_);
    if (done(ticket))
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait holds mutex_, and run raises done_ under the same lock, so a notify that follows
    // the increment cannot slip in between the check and the wait.
    doneChanged_.wait(lock, [&] { return done(ticket); });
}

bool WorkQueue::finish() {
    if (running()) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    return !failed();
}

void WorkQueue::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !pieces_.empty(); });
        // Only an empty queue ends the loop, so pieces still queued when finish sets stopping_ run
        // first.
        if (pieces_.empty())
            return;
        std::function<bool()> work = std::move(pieces_.front());
        pieces_.pop_front();
        lock.unlock();
        const bool ok = work();
        // This destroys the callable's captures before the lock is taken back.
        work = nullptr;
        lock.lock();
        if (!ok)
            failed_.store(true, std::memory_order_release);
        done_.fetch_add(1, std::memory_order_acq_rel);
        doneChanged_.notify_all();
    }
}

}  // namespace vistrel
