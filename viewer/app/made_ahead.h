// A value made on a thread of its own while the program starts, taken once
// by whoever needs it first, who waits for it while it is on its way.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace brevant {

template <class T>
class MadeAhead {
public:
    MadeAhead() = default;
    ~MadeAhead() { join(); }
    MadeAhead(const MadeAhead&) = delete;
    MadeAhead& operator=(const MadeAhead&) = delete;

    // Starts making the value on a thread of its own, in place of one not
    // taken; nothing is made when no thread is to spare.
    void start(std::function<T()> make) {
        join();
        {
            std::lock_guard lock(mutex_);
            working_ = true;
            value_ = T();
        }
        try {
            thread_ = std::thread([this, make = std::move(make)] {
                T value = make();
                std::lock_guard lock(mutex_);
                value_ = std::move(value);
                working_ = false;
                done_.notify_all();
            });
        } catch (const std::system_error&) {
            std::lock_guard lock(mutex_);
            working_ = false;
        }
    }

    // The value, waiting while it is made; T() when none was made, or once
    // it was taken.
    T take() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return !working_; });
        return std::exchange(value_, T());
    }

    // Waits for the thread to end.
    void join() {
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool working_ = false;
    T value_{};
    std::thread thread_;
};

}  // namespace brevant
