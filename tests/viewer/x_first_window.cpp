// x-first-window MILLISECONDS PROGRAM [ARGUMENTS...]: starts the program
// and watches the X display until one of its windows, the splash ("Splash")
// or the main window ("Lumbra for Palm OS..."), is on screen painted (its
// pixels not all one colour) with the wait cursor over it, the pointer
// moved onto the window to see. Exit status 0 when that came within the
// milliseconds from the start, 1 when not (what was seen last is said),
// 2 without a display or program. The program is ended either way.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string windowName(Display* display, Window window) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        name.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return name;
}

// Whether the window's pixels hold more than one colour.
bool painted(Display* display, Window window, int width, int height) {
    XImage* image = XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes,
                              ZPixmap);
    if (!image)
        return false;
    const unsigned long first = XGetPixel(image, 0, 0);
    bool more = false;
    for (int y = 0; y < height && !more; ++y) {
        for (int x = 0; x < width && !more; ++x)
            more = XGetPixel(image, x, y) != first;
    }
    XDestroyImage(image);
    return more;
}

// The names a cursor theme gives the wait cursor.
bool waitCursor(const char* name) {
    return name && (std::strcmp(name, "wait") == 0 || std::strcmp(name, "watch") == 0 ||
                    std::strcmp(name, "0426c94ea35c87780ff01dc239897213") == 0);
}

int ignoreErrors(Display*, XErrorEvent*) {
    return 0;  // a window may go between the listing and the questions
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: x-first-window MILLISECONDS PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const long limit = std::atol(argv[1]);
    Display* display = XOpenDisplay(nullptr);
    int eventBase = 0, errorBase = 0;
    if (!display || !XFixesQueryExtension(display, &eventBase, &errorBase)) {
        std::fprintf(stderr, "x-first-window: no display with the XFIXES extension\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(display);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    if (child < 0)
        return 2;
    const auto elapsed = [&] {
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count());
    };

    std::string seen = "no window";
    long at = -1;
    while (at < 0 && elapsed() <= limit) {
        Window rootBack = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, root, &rootBack, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && at < 0; ++i) {
                XWindowAttributes attributes{};
                if (!XGetWindowAttributes(display, children[i], &attributes) ||
                    attributes.map_state != IsViewable)
                    continue;
                const std::string name = windowName(display, children[i]);
                if (name != "Splash" && name.rfind("Lumbra for Palm OS", 0) != 0)
                    continue;
                XWarpPointer(display, None, children[i], 0, 0, 0, 0, attributes.width / 2,
                             attributes.height / 2);
                XSync(display, False);
                const bool picture =
                    painted(display, children[i], attributes.width, attributes.height);
                XFixesCursorImage* cursor = XFixesGetCursorImage(display);
                const std::string cursorName = cursor && cursor->name ? cursor->name : "";
                const bool waiting = cursor && waitCursor(cursor->name);
                if (cursor)
                    XFree(cursor);
                seen = "\"" + name + "\" ";
                seen += picture ? "painted" : "not painted";
                seen += ", cursor \"" + cursorName + "\"";
                if (picture && waiting)
                    at = elapsed();
            }
            if (children)
                XFree(children);
        }
        if (at < 0)
            usleep(5 * 1000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    if (at < 0) {
        std::fprintf(stderr, "x-first-window: within %ld ms: %s\n", limit, seen.c_str());
        return 1;
    }
    std::printf("painted with the wait cursor at %ld ms\n", at);
    return 0;
}
