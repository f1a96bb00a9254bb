// The pictures of the main window's tool buttons, 16 by 16 pixels.
#pragma once

#include <QIcon>

#include <thread>

namespace brevant {

enum class ToolIcon {
    Open,
    SavePdb,
    Pane,
    FirstPage,
    PrevPage,
    NextPage,
    LastPage,
    PrevView,
    NextView,
    Hand,
    ZoomBox,
    ActualSize,
    FitWidth,
    FullPage,
    FitHeight,
    DisplayGraphics,
    PreviewPages,
    ShowOnDevice,
    PreparePages,
    DocInfo,
    Options
};

// Needs the QApplication.
QIcon toolIcon(ToolIcon icon);

// Draws every tool picture on a thread of its own, in the order the main
// form asks for them, while the form is built; toolIcon takes a picture from
// there, waiting for it if it is on its way, and draws it itself otherwise
// (no thread to spare, or no preload). Made once the application object
// exists; waits for its thread when it goes.
class ToolIconPreload {
public:
    ToolIconPreload();
    ~ToolIconPreload();
    ToolIconPreload(const ToolIconPreload&) = delete;
    ToolIconPreload& operator=(const ToolIconPreload&) = delete;

private:
    std::thread thread_;
};

}  // namespace brevant
