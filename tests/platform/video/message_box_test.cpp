/*
 * Checks the quiet paths for user-facing output: dialogs that fall back to stderr when switched
 * off by call or by KELVANTO_NO_DIALOGS, debug output printed only when KELVANTO_DEBUG is set, and
 * the performance counter measured against a real sleep. The fixture resets both variables and the
 * dialog switch around each dialog test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/diagnostics.h"
#include "platform/video/message_box.h"
#include "platform/video/performance_counter.h"

namespace {

// Each test starts with both variables unset and dialogs on, and puts the
// process back that way, so the order of tests does not matter.
class QuietOutputTest : public ::testing::Test {
protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  // Resetting in both SetUp and TearDown also undoes changes left by a failing test.
  static void clear() {
    unsetenv("KELVANTO_NO_DIALOGS");
    unsetenv("KELVANTO_DEBUG");
    Platform::set_dialogs_enabled(true);
  }
};

TEST_F(QuietOutputTest, DisabledDialogsGoToStderr) {
  Platform::set_dialogs_enabled(false);
  EXPECT_FALSE(Platform::dialogs_enabled());
  const struct {
    Foundation::MessageKindE kind;
    const char* caption;
    const char* text;
    const char* expected;
  } cases[] = {
      {Foundation::MESSAGE_ERROR, "Error!", "Window creation failed!", "Error!: Window creation failed!\n"},
      {Foundation::MESSAGE_WARNING, "Load Error", "bad chunk\n", "Load Error: bad chunk\n"},
      {Foundation::MESSAGE_INFO, "", "", ": \n"},
  };
  // Output is caption, colon, space and text, with a newline added only when the text lacks one;
  // empty caption and text still print ": " and a newline.
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    Platform::show_dialog(c.caption, c.text, c.kind);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << c.caption;
  }
}

TEST_F(QuietOutputTest, EnvironmentSilencesDialogsEvenWhenEnabled) {
  setenv("KELVANTO_NO_DIALOGS", "1", 1);
  // The switch stays on; the variable alone routes the dialog to stderr.
  ASSERT_TRUE(Platform::dialogs_enabled());
  testing::internal::CaptureStderr();
  Platform::show_dialog("Error", "cannot open music", Foundation::MESSAGE_ERROR);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: cannot open music\n");
}

TEST_F(QuietOutputTest, DebugOutputOnlyWhenAsked) {
  testing::internal::CaptureStderr();
  Foundation::debug_output("class ok\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  setenv("KELVANTO_DEBUG", "1", 1);
  testing::internal::CaptureStderr();
  Foundation::debug_output("class ok\n");
  // Text without a trailing newline gets one, so the empty string prints a lone newline.
  Foundation::debug_output("SwapInterval:0");
  Foundation::debug_output("");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "class ok\nSwapInterval:0\n\n");
}

TEST(PerformanceCounterTest, SleepAdvancesCounterByAtLeastTheDelay) {
  const std::uint64_t frequency = Platform::counter_frequency();
  ASSERT_GT(frequency, 0u);
  const std::uint64_t before = Platform::counter_value();
  Platform::sleep_ms(3);
  const std::uint64_t after = Platform::counter_value();
  ASSERT_GE(after, before);
  // Multiplying by 1000 avoids integer division: elapsed ticks must reach 3 ms worth, e.g. a
  // frequency of 1000000 needs at least 3000 ticks.
  EXPECT_GE((after - before) * 1000, 3 * frequency);
}

}  // namespace
