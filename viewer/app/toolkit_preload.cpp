#include "viewer/app/toolkit_preload.h"

#include <QBuffer>
#include <QByteArray>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>

#include <system_error>

namespace brevant {

ToolkitPreload::ToolkitPreload() {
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
    if (thread_.joinable())
        thread_.join();
}

}  // namespace brevant
