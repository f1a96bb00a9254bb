#include "viewer/app/toolkit_preload.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDBusConnection>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <tuple>

#include "viewer/app/app_test_util.h"

namespace brevant {
namespace {

// The GUI thread's own first icons, text and session bus while the preload
// runs beside it give what they give once it is done (no lock-up, no
// half-made font, one connection).
TEST(ToolkitPreload, GuiThreadWorkMeanwhileGivesTheSameResults) {
    testing::testApp();
    QImage icon(4, 3, QImage::Format_RGB32);
    icon.fill(Qt::red);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(icon.save(&out, "PNG"));

    const auto work = [&] {
        QBuffer in(&png);
        in.open(QIODevice::ReadOnly);
        QImageReader reader(&in);
        const QByteArray format = reader.format();
        const QImage read = reader.read();
        const QFontMetrics metrics(QGuiApplication::font());
        const QDBusConnection bus = QDBusConnection::sessionBus();
        return std::make_tuple(format, read == icon,
                               metrics.horizontalAdvance(QStringLiteral("Lumbra")),
                               metrics.height(), bus.name(), bus.isConnected());
    };
    decltype(work()) during;
    {
        ToolkitPreload preload;
        during = work();
    }
    EXPECT_EQ(during, work());
    EXPECT_EQ(std::get<0>(during), QByteArray("png"));
    EXPECT_TRUE(std::get<1>(during));
    EXPECT_GT(std::get<2>(during), 0);
}

}  // namespace
}  // namespace brevant
