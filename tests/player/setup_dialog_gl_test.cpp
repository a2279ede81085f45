// The setup dialog takes the viewer's keys: Escape and closing the window
// end it without playing, other keys leave it open.
#include <string>

#include <gtest/gtest.h>

#include "platform/launcher/setup_dialog.h"
#include "platform/video/video_system.h"
#include "platform/video/window_event.h"

namespace {

TEST(SetupDialog, EscapeOrClosingExitsAndOtherKeysDoNot) {
  std::string error;
  ASSERT_TRUE(Platform::init_video(&error)) << error;
  Platform::SetupDialogInputS input;
  input.title = "Test";
  input.fullscreen_modes = {"800 x 600 x 32 @ 60hz", "1920 x 1080 x 32 @ 60hz"};
  input.fullscreen_default = 1;
  input.windowed_modes = {"640 x 360"};
  for (const auto last : {Platform::SimulatedInputE::ESCAPE_KEY, Platform::SimulatedInputE::CLOSE_BUTTON}) {
    // Queued before the dialog opens: it reads them in order.
    Platform::simulate_input(0, Platform::SimulatedInputE::OTHER_KEY);
    Platform::simulate_input(0, last);
    Platform::SetupDialogResultS result;
    EXPECT_EQ(Platform::SetupDialogC::run(input, result, &error), Platform::SetupDialogOutcomeE::EXIT) << error;
    EXPECT_TRUE(result.fullscreen);
    EXPECT_EQ(result.mode_index, 1);  // the default, untouched
  }
  Platform::shutdown_video();
}

}  // namespace
