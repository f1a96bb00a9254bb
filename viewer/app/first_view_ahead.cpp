#include "viewer/app/first_view_ahead.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/com/com_client.h"
#include "viewer/app/main_form.h"
#include "viewer/app/vistrel_binding.h"

namespace brevant {
namespace {

struct Ahead {
    std::mutex mutex;
    std::condition_variable done;
    bool working = false;
    FirstViewAhead view;
};

Ahead& ahead() {
    static Ahead slot;
    return slot;
}

// Whether two views have the same offset, page and zoom.
bool samePlace(const ViewFields& a, const ViewFields& b) {
    return a.x == b.x && a.y == b.y && a.page == b.page && a.zoom == b.zoom;
}

// The engine's work ahead, in the calls and order of the form's opening of
// the document; empty when a step fails or the view would change place.
FirstViewAhead renderAhead(const QString& path) {
    FirstViewAhead view;
    TVistrel engine;
    try {
        engine.Connect();
        engine.close();
        if (engine.open(path, QString()) != win::S_OK)
            return {};
        const win::ComPtr<ITreeNode> state = engine.State();
        if (!state)
            return {};
        const QString opened = nodeStateText(state.get());
        ViewFields fields = parseView(opened);
        putOpeningView(fields, storedDeviceFormat());
        const int pages = engine.pages();
        if (fields.page > pages)
            fields.page = pages;
        const QString text = viewStateText(fields);
        if (!samePlace(parseView(text), parseView(opened)))
            return {};
        setNodeStateText(state.get(), text);
        engine.setState(state.get());
        if (engine.render() != win::S_OK)
            return {};
        view.engine = win::ComPtr<win::IUnknown>(engine.GetDefaultInterface().get());
        view.path = path;
        view.openedState = opened;
        view.renderedState = text;
    } catch (const std::exception&) {
        return {};
    }
    // The form advises its own sink.
    engine.Disconnect();
    return view;
}

}  // namespace

FirstViewPreload::FirstViewPreload(const QString& path) {
    if (path.isEmpty())
        return;
    Ahead& slot = ahead();
    {
        std::lock_guard lock(slot.mutex);
        slot.working = true;
    }
    try {
        thread_ = std::thread([&slot, path] {
            FirstViewAhead view;
            if (win::SUCCEEDED(win::CoInitialize(nullptr))) {
                view = renderAhead(path);
                // While the object lives, the engine's library stays loaded
                // for the form.
                win::CoUninitialize();
            }
            std::lock_guard lock(slot.mutex);
            slot.view = std::move(view);
            slot.working = false;
            slot.done.notify_all();
        });
    } catch (const std::system_error&) {
        std::lock_guard lock(slot.mutex);
        slot.working = false;
    }
}

FirstViewPreload::~FirstViewPreload() {
    if (thread_.joinable())
        thread_.join();
    // An object nobody took goes with its preload.
    take();
}

FirstViewAhead FirstViewPreload::take() {
    Ahead& slot = ahead();
    std::unique_lock lock(slot.mutex);
    slot.done.wait(lock, [&slot] { return !slot.working; });
    return std::exchange(slot.view, FirstViewAhead());
}

}  // namespace brevant
