// SInfo where no X display can be opened: the text goes to standard error and
// the call returns; the box's thread, which tries the server, ends without a box.
#include "framework/WaitUntil.h"
#include "gui/ThreadNames.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros (None, Bool) that clash with it.
#include "framework/gui/widgets/SInfo.h"
#include "framework/gui/widgets/SInfoBox.h"

#include <cstdlib>

namespace {

TEST(MessageBoxWithoutDisplay, WritesTheTextAndReturns)
{
    // A server nobody runs.
    setenv("DISPLAY", ":4711", 1);
    for (int call = 0; call < 2; ++call) {
        testing::internal::CaptureStderr();
        vorn::gui::SInfo("Failed to load plugin\n(Reason: System not supported\nPlease check the requirements)",
                         "Velvetquench");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Velvetquench: Failed to load plugin\n(Reason: System not supported\nPlease check the "
                  "requirements)\n");
    }
    EXPECT_TRUE(WaitUntil([] {
        return !vorn::gui::SInfoBox::Instance().IsThreadRunning() &&
            ThreadsNamed(vorn::gui::SInfoBox::kThreadName) == 0;
    }));
    EXPECT_EQ(vorn::gui::SInfoBox::Instance().GetDisplay(), nullptr);
}

TEST(MessageBoxWithoutDisplay, NullTextsAreEmpty)
{
    testing::internal::CaptureStderr();
    vorn::gui::SInfo(nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ": \n");
}

}  // namespace
