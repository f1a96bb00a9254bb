#include "viewer/app/gui_thread_pool_work.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "viewer/app/app_test_util.h"

namespace brevant {
namespace {

struct Ran {
    bool beforeStartReturned = false;
    bool onStartingThread = false;
    bool onPoolThread = false;
};

Ran startOnPool() {
    auto done = std::make_shared<std::promise<Ran>>();
    auto finished = done->get_future();
    QThread* const starting = QThread::currentThread();
    auto returned = std::make_shared<std::atomic<bool>>(false);
    QThreadPool::globalInstance()->start([=] {
        QThread* const here = QThread::currentThread();
        done->set_value(
            {!returned->load(), here == starting, QThreadPool::globalInstance()->contains(here)});
    });
    returned->store(true);
    return finished.get();
}

TEST(GuiThreadPoolWork, InPlaceOnlyOnTheGuiThreadWhenSwitchedOn) {
    testing::testApp();
    struct Case {
        bool on;
        bool fromGuiThread;
        bool inPlace;
    };
    for (const Case& c : {Case{true, true, true}, Case{true, false, false},
                          Case{false, true, false}, Case{false, false, false}}) {
        SCOPED_TRACE(::testing::Message() << "on " << c.on << ", GUI thread " << c.fromGuiThread);
        setGuiThreadPoolWorkInPlace(c.on);
        Ran ran;
        if (c.fromGuiThread)
            ran = startOnPool();
        else
            std::thread([&] { ran = startOnPool(); }).join();
        EXPECT_EQ(ran.onStartingThread, c.inPlace);
        EXPECT_EQ(ran.onPoolThread, !c.inPlace);
        if (c.inPlace) {
            EXPECT_TRUE(ran.beforeStartReturned);
        }
    }
    setGuiThreadPoolWorkInPlace(false);
}

// The toolkit's own painting reaches the program's start: with every pool
// thread kept busy, a fill tall enough to be parted out still ends on the
// GUI thread (handed to the pool, it would wait for the busy thread), with
// the pixels of a fill too short to be parted out.
TEST(GuiThreadPoolWork, TallFillEndsWithThePoolBusy) {
    testing::testApp();
    QThreadPool* const pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Started from another thread, the busy work takes the one pool thread.
    std::thread([&] {
        pool->start([released] { released.wait_for(std::chrono::seconds(5)); });
    }).join();
    ASSERT_EQ(pool->activeThreadCount(), 1);

    setGuiThreadPoolWorkInPlace(true);
    // A see-through fill is blended row by row, in parts of a few dozen rows.
    const QColor shade(0, 0, 128, 100);
    QImage image(40, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    const auto painted = std::chrono::steady_clock::now();
    QPainter(&image).fillRect(image.rect(), shade);
    const auto took = std::chrono::steady_clock::now() - painted;
    setGuiThreadPoolWorkInPlace(false);
    release.set_value();
    pool->waitForDone();
    pool->setMaxThreadCount(threads);

    EXPECT_LT(took, std::chrono::milliseconds(2500));
    QImage row(40, 1, QImage::Format_RGB32);
    row.fill(Qt::white);
    QPainter(&row).fillRect(row.rect(), shade);
    EXPECT_EQ(image.pixel(20, 599), row.pixel(20, 0));
    EXPECT_NE(row.pixel(20, 0), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace brevant
