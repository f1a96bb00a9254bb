// The document named on the command line, opened and its first view
// rendered by the engine on a thread of its own while the main form is built.
#pragma once

#include <QString>

#include "platform/com/com_ptr.h"

namespace brevant {

// What the engine did ahead: its object (null when it did not render the
// view), the document's path, the view-state text the engine gave once the
// document was open, and the one it rendered.
struct FirstViewAhead {
    win::ComPtr<win::IUnknown> engine;
    QString path;
    QString openedState;
    QString renderedState;
};

// On a thread of its own: makes the engine's object as the main form makes
// it, closes, opens the document at the path without a password, and puts
// and renders the view the settings open a document with, as the form's
// opening of the document does; but only when that view keeps the page, the
// zoom and the offset the engine gave, whose changes it would report to the
// form. The form takes the object with the document open and that view
// rendered; when any step fails, the object goes and the form makes its own.
// The thread is the only user of the engine and of the GDI stand-in's objects
// until the form takes the object, which the form does before it makes any.
// Nothing for an empty path. Made on the program's main thread, also before
// the application object; waits for its thread when it goes.
class FirstViewPreload {
public:
    explicit FirstViewPreload(const QString& path);
    ~FirstViewPreload();
    FirstViewPreload(const FirstViewPreload&) = delete;
    FirstViewPreload& operator=(const FirstViewPreload&) = delete;

    // What the engine did ahead, waiting for it; empty without a preload, or
    // once taken.
    static FirstViewAhead take();
};

}  // namespace brevant
