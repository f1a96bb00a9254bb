#include "viewer/app/gui_thread_pool_work.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <dlfcn.h>

#include <atomic>
#include <utility>

namespace brevant {
namespace {

std::atomic<bool> inPlace{false};

bool onGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

void setGuiThreadPoolWorkInPlace(bool on) {
    inPlace.store(on, std::memory_order_relaxed);
}

}  // namespace brevant

// The program's own definition of the pool's start for a function, which the
// toolkit's libraries call in its place: in place on the GUI thread when
// switched on, else the toolkit's own (the next definition in the lookup
// order). Without that one, there is no pool to hand the work to.
void QThreadPool::start(std::function<void()> functionToRun, int priority) {
    using Start = void (*)(QThreadPool*, std::function<void()>, int);
    static const Start toolkitStart =
        reinterpret_cast<Start>(dlsym(RTLD_NEXT, "_ZN11QThreadPool5startESt8functionIFvvEEi"));
    if (!toolkitStart ||
        (brevant::inPlace.load(std::memory_order_relaxed) && brevant::onGuiThread())) {
        if (functionToRun)
            functionToRun();
        return;
    }
    toolkitStart(this, std::move(functionToRun), priority);
}
