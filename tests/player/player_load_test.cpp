// The player loading its document block: the codes it returns and the
// messages the viewer is shown, in order.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "composition/tiva_system/device_interface.h"
#include "document/document.h"
#include "fileio/io_result.h"
#include "fileio/save.h"
#include "player/kelvanto_player.h"
#include "plugins/builtin_classes.h"
#include "support/message_capture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using TestSupport::MessageCapture;

// A playable document: the OpenGL device and an empty scene.
Bytes playable_document(bool with_device = true) {
  // The factory needs the built-in classes before create can make the OpenGL device; the 64 × 36
  // layout and the optional device are all the document holds, and the saved bytes are taken out
  // of the SaveC.
  PluginClass::FactoryC factory;
  Plugins::register_builtin_classes(factory);
  Document::DocumentC document(&factory);
  document.get_scene()->set_layout_size(64, 36);
  if (with_device)
    document.get_device_context()->add_device(
        static_cast<TivaSystem::DeviceInterfaceI*>(factory.create(PluginClass::CLASS_OPENGL_DEVICE)));
  FileIO::SaveC save;
  document.save_document(&save);
  return save.take();
}

// An expected of -1 accepts any nonzero code; null_data passes nullptr with the vector's size,
// which is zero in those cases.
struct LoadCaseS {
  const char* name;
  Bytes bytes;
  bool null_data;
  int expected;
  std::vector<std::string> messages;  // each shown text starts with its entry
};

TEST(PlayerLoad, CodesAndMessages) {
  const Bytes good = playable_document();
  Bytes wrong_magic = good;
  wrong_magic[0] = 'X';
  Bytes cut_chunk = good;
  cut_chunk.resize(good.size() - 3);  // the last chunk reaches past the data
  const std::string failed = "Load Error: Loading file failed.\n\n";

  // Neither a null nor an empty block shows any message; without a device the missing-driver text
  // comes before the general failure text.
  const LoadCaseS cases[] = {
      {"a playable document", good, false, FileIO::IO_OK, {}},
      {"no block", {}, true, FileIO::IO_ERROR, {}},
      {"an empty block", {}, false, FileIO::IO_ERROR, {}},
      {"another format", wrong_magic, false, FileIO::IO_WRONG_FORMAT, {"Load Error: File is in wrong format."}},
      {"a block shorter than the magic", Bytes(good.begin(), good.begin() + 5), false, -1, {"Load Error: "}},
      {"a truncated chunk", cut_chunk, false, -1, {failed}},
      {"no graphics device",
       playable_document(false),
       false,
       FileIO::IO_ERROR,
       {"Load Error: No default device driver.", failed}},
  };
  for (const LoadCaseS& c : cases) {
    // A fresh capture and player for each case keep messages and loaded state from carrying into
    // the next; first-group classes go into the player's factory before set_up.
    MessageCapture capture;
    Player::KelvantoPlayerC player;
    Plugins::register_first_group(player.get_factory());
    ASSERT_TRUE(player.set_up(false));
    const int result =
        player.load_from_memory(c.null_data ? nullptr : c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()));
    if (c.expected >= 0)
      EXPECT_EQ(result, c.expected) << c.name;
    else
      EXPECT_NE(result, 0) << c.name;
    ASSERT_EQ(capture.shown.size(), c.messages.size()) << c.name;
    // rfind at position 0 only matches at the start, so each entry is a prefix of the shown text.
    for (std::size_t i = 0; i < c.messages.size(); ++i)
      EXPECT_EQ(capture.shown[i].rfind(c.messages[i], 0), 0u) << c.name << ": " << capture.shown[i];
  }
}

TEST(PlayerLoad, TheOpenErrorTextFollowsTheReadersCode) {
  const Bytes good = playable_document();
  MessageCapture capture;
  Player::KelvantoPlayerC player;
  Plugins::register_first_group(player.get_factory());
  player.set_up(false);
  // Five bytes are shorter than the magic; the reader may call that either the wrong format or a
  // file it cannot open, and the shown text must match whichever code it returns.
  const int result = player.load_from_memory(good.data(), 5);
  ASSERT_EQ(capture.shown.size(), 1u);
  EXPECT_EQ(capture.shown[0], result == FileIO::IO_WRONG_FORMAT ? "Load Error: File is in wrong format."
                                                                : "Load Error: Cannot open file for input.");
}

// A player that was never set up or given a document runs nothing and returns -1.
TEST(PlayerLoad, RunWithoutADocumentStartsNothing) {
  Player::KelvantoPlayerC player;
  EXPECT_EQ(player.run(64, 36), -1);  // not set up
}

}  // namespace
