#include "viewer/app/first_view_ahead.h"

#include <gtest/gtest.h>

#include "tests/support/temp_config_home.h"

namespace brevant {
namespace {

// Nothing is done ahead without a path or without an engine to do it; what
// there is is taken once.
TEST(FirstViewPreload, NothingWithoutAPathOrAnEngine) {
    vistrel::test::TempConfigHome home;  // no engine registered
    EXPECT_FALSE(FirstViewPreload::take().engine) << "no preload";
    for (const char* path : {"", "/nowhere/first.pdf"}) {
        FirstViewPreload preload(QString::fromUtf8(path));
        const FirstViewAhead ahead = FirstViewPreload::take();
        EXPECT_FALSE(ahead.engine) << path;
        EXPECT_TRUE(ahead.path.isEmpty()) << path;
        EXPECT_TRUE(ahead.renderedState.isEmpty()) << path;
    }
}

}  // namespace
}  // namespace brevant
