// Beyond the toolkit's own start-up: while the main form is built, a thread
// of its own loads the image format plugins (the style's first standard icon
// probes them all) and makes the font database and the application font's
// fallbacks ready, and another connects to the session bus, which the
// accessibility bridge waits for at the first button's text; so the form's
// first icon, text and button find that work done. Nothing is reported:
// what the threads did not do is done where it is first needed, as without
// them. Made once the application object exists; the object waits for its
// threads when it goes, before the application does.
#pragma once

#include <thread>

namespace brevant {

class ToolkitPreload {
public:
    ToolkitPreload();
    ~ToolkitPreload();
    ToolkitPreload(const ToolkitPreload&) = delete;
    ToolkitPreload& operator=(const ToolkitPreload&) = delete;

private:
    std::thread bus_;
    std::thread thread_;
};

}  // namespace brevant
