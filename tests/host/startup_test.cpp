// SPDX-License-Identifier: Apache-2.0
#include "app/startup.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace veltroa;

namespace {

TEST(HostStartup, ConfigurationIsBuiltOnItsOwnThread)
{
    // The caller's id is taken before the call, and the lambda records the id of whichever thread
    // runs it. Comparing the two afterwards shows that the builder did not run on the test's own
    // thread.
    const auto caller = std::this_thread::get_id();
    std::thread::id builder;
    const host::HostConfig config = app::buildConfigOrDie([&] {
        builder = std::this_thread::get_id();
        return host::buildHostConfig();
    });
    EXPECT_NE(builder, caller);
    EXPECT_EQ(config.window.label, u"main");
    EXPECT_EQ(config.window.title, u"Veltroa");
    EXPECT_EQ(config.window.initialSize, QSize(1280, 800));
    EXPECT_EQ(config.window.minimumSize, QSize(960, 600));
    EXPECT_EQ(config.httpOrigins,
              QStringList({QStringLiteral("https://veltroa.app"), QStringLiteral("http://localhost:3000")}));
}

TEST(HostStartupDeathTest, FailedConfigurationEndsWithStatus101)
{
    // The threadsafe style runs the test binary again for the child process instead of relying on
    // a bare fork, which matters because buildConfigOrDie works with a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(app::buildConfigOrDie([]() -> host::HostConfig { throw std::runtime_error("bad window"); }),
                ::testing::ExitedWithCode(101), "failed during its creation: bad window");
}

} // namespace
