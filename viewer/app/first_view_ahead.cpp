#include "viewer/app/first_view_ahead.h"

#include <QThread>

#include <exception>

#include "platform/com/com_client.h"
#include "viewer/app/made_ahead.h"
#include "viewer/app/main_form.h"
#include "viewer/app/vistrel_binding.h"

namespace brevant {
namespace {

MadeAhead<FirstViewAhead>& firstViewAhead() {
    static MadeAhead<FirstViewAhead> ahead;
    return ahead;
}

// Whether two views have the same offset, page and zoom.
bool samePlace(const ViewFields& a, const ViewFields& b) {
    return a.x == b.x && a.y == b.y && a.page == b.page && a.zoom == b.zoom;
}

// The engine's work ahead, in the calls and order of the form's opening of
// the document; empty when a step fails or the view would change place. The
// object made is kept in `made` either way.
FirstViewAhead renderAhead(const QString& path, win::ComPtr<win::IUnknown>& made) {
    FirstViewAhead view;
    TVistrel engine;
    try {
        engine.Connect();
        made = win::ComPtr<win::IUnknown>(engine.GetDefaultInterface().get());
        engine.close();
        if (engine.open(path, QString()) != win::S_OK)
            return {};
        const win::ComPtr<ITreeNode> state = engine.State();
        if (!state)
            return {};
        const QString opened = nodeStateText(state.get());
        const ViewFields openedFields = parseView(opened);
        ViewFields fields = openedFields;
        putOpeningView(fields, storedDeviceFormat());
        const int pages = engine.pages();
        if (fields.page > pages)
            fields.page = pages;
        const QString text = viewStateText(fields);
        if (!samePlace(parseView(text), openedFields))
            return {};
        setNodeStateText(state.get(), text);
        engine.setState(state.get());
        if (engine.render() != win::S_OK)
            return {};
        view.engine = made;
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
    // Qt takes the first thread that has objects for its main thread: this
    // one, before the engine's binding on the thread below.
    QThread::currentThread();
    firstViewAhead().start([path] {
        FirstViewAhead view;
        if (win::SUCCEEDED(win::CoInitialize(nullptr))) {
            // Held past the apartment's end, also when the form does not get
            // it: while an object lives, the end of the apartment leaves the
            // engine's library loaded for the form.
            win::ComPtr<win::IUnknown> made;
            view = renderAhead(path, made);
            win::CoUninitialize();
        }
        return view;
    });
}

FirstViewPreload::~FirstViewPreload() {
    firstViewAhead().join();
    // An object nobody took goes with its preload.
    take();
}

FirstViewAhead FirstViewPreload::take() {
    return firstViewAhead().take();
}

}  // namespace brevant
