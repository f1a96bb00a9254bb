#include "viewer/app/toolkit_preload.h"

#include <QBuffer>
#include <QByteArray>
#include <QDBusConnection>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>

#include <system_error>

namespace brevant {

ToolkitPreload::ToolkitPreload() {
    try {
        // The accessibility bridge, made at the first button's text, asks
        // for the session bus and waits until the connection is made (or
        // has failed: without a bus, after an attempt to start one). The
        // connection is made once a process, for everyone, on a thread of
        // its own: it is mostly waiting.
        bus_ = std::thread([] { QDBusConnection::sessionBus(); });
    } catch (const std::system_error&) {
        // No thread to spare: the bridge connects when it is made.
    }
    try {
        thread_ = std::thread([] {
            // Data that no format reads has every plugin asked about it, and
            // so loaded. The plugins come first: the main form's menus are
            // built meanwhile, and its first text comes after them.
            QByteArray data("none");
            QBuffer device(&data);
            device.open(QIODevice::ReadOnly);
            QImageReader(&device).canRead();
            QFontMetrics(QGuiApplication::font()).horizontalAdvance(QStringLiteral("Page"));
        });
    } catch (const std::system_error&) {
        // No thread to spare: the first icon and text do the work.
    }
}

ToolkitPreload::~ToolkitPreload() {
    for (std::thread* thread : {&bus_, &thread_})
        if (thread->joinable())
            thread->join();
}

}  // namespace brevant
