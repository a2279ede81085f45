#include "fileio/decode_budget.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fileio/load.h"

namespace {

using FileIO::DecodeBudgetC;

constexpr std::uint64_t MIB = std::uint64_t{1} << 20;
constexpr std::uint64_t GIB = std::uint64_t{1} << 30;

// Each test starts from the default: no override, no environment.
class DecodeBudget : public ::testing::Test {
protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    DecodeBudgetC::set_override(0);
    ::unsetenv(DecodeBudgetC::ENVIRONMENT_VARIABLE);
  }
};

TEST_F(DecodeBudget, SizesReadAsUsersWriteThem) {
  struct CaseS {
    const char* text;
    std::uint64_t bytes;  // 0: refused
  };
  const CaseS cases[] = {
      {"1000", 1000},
      {"512M", 512 * MIB},
      {"512MiB", 512 * MIB},
      {"512 MB", 512 * MIB},
      {"2G", 2 * GIB},
      {"2g", 2 * GIB},
      {"1.5G", 3 * GIB / 2},
      {"64k", 64 * 1024},
      {"1T", 1024 * GIB},
      {"12 bytes", 12},
      {"", 0},
      {"G", 0},
      {"-1G", 0},
      {"0", 0},
      {"0.1", 0},
      {"2X", 0},
      {"1.2.3M", 0},
      {"99999999999T", 0},
      {"3 G B", 0},
      {".", 0},
  };
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.text);
    std::uint64_t bytes = 0;
    EXPECT_EQ(DecodeBudgetC::parse_size(c.text, bytes), c.bytes != 0);
    if (c.bytes != 0) {
      EXPECT_EQ(bytes, c.bytes);
    }
  }
}

// Small documents get the floor, larger ones a multiple of their size, and
// nothing gets more than the machine's part, which is half the memory at
// most the ceiling.
TEST_F(DecodeBudget, TheDefaultGrowsWithTheDocumentUpToTheMachine) {
  const std::uint64_t machine = DecodeBudgetC::machine();
  EXPECT_GT(machine, 0u);
  EXPECT_LE(machine, DecodeBudgetC::CEILING);
  EXPECT_FALSE(DecodeBudgetC::is_explicit());
  const auto expected = [&](std::uint64_t n) {
    return std::min(machine, std::max(DecodeBudgetC::SMALL_DOCUMENT_FLOOR, n * DecodeBudgetC::RATIO_LIMIT));
  };
  for (const std::uint64_t n : {std::uint64_t{0}, std::uint64_t{4096}, 2 * MIB, 45 * MIB, 4 * GIB - 1})
    EXPECT_EQ(DecodeBudgetC::for_document(n), expected(n)) << n;
  EXPECT_EQ(DecodeBudgetC::for_document(1000), std::min(machine, DecodeBudgetC::SMALL_DOCUMENT_FLOOR));
  // The production-shaped documents: 45 MB decoding to 323 MB, and 2 MB of
  // flat-colour pictures decoding to 800 MB, are never refused by it.
  EXPECT_GE(DecodeBudgetC::for_document(45 * 1000 * 1000), std::min(machine, std::uint64_t{323} * 1000 * 1000));
  EXPECT_GE(DecodeBudgetC::for_document(2 * 1000 * 1000), std::min(machine, std::uint64_t{830} * 1000 * 1000));
}

// A budget given is taken as it is; the option wins over the environment.
TEST_F(DecodeBudget, OptionThenEnvironmentThenDefault) {
  ::setenv(DecodeBudgetC::ENVIRONMENT_VARIABLE, "300M", 1);
  EXPECT_TRUE(DecodeBudgetC::is_explicit());
  EXPECT_EQ(DecodeBudgetC::for_document(1), 300 * MIB);
  EXPECT_EQ(DecodeBudgetC::for_document(100 * GIB), 300 * MIB);
  std::string error;
  ASSERT_TRUE(DecodeBudgetC::set_override_text("20G", error)) << error;
  EXPECT_EQ(DecodeBudgetC::for_document(1), 20 * GIB);
  EXPECT_FALSE(DecodeBudgetC::set_override_text("lots", error));
  EXPECT_NE(error.find("--memory-budget"), std::string::npos) << error;
  EXPECT_EQ(DecodeBudgetC::for_document(1), 20 * GIB) << "a refused size changes nothing";
  DecodeBudgetC::set_override(0);
  EXPECT_EQ(DecodeBudgetC::for_document(1), 300 * MIB);

  EXPECT_TRUE(DecodeBudgetC::check_environment(error));
  ::setenv(DecodeBudgetC::ENVIRONMENT_VARIABLE, "300 apples", 1);
  EXPECT_FALSE(DecodeBudgetC::check_environment(error));
  EXPECT_NE(error.find("KELVANTO_MEMORY_BUDGET='300 apples'"), std::string::npos) << error;
}

// A reader starts with its data's budget; a refusal names what was asked,
// what is left, the budget and how to raise it.
TEST_F(DecodeBudget, ReadersPayFromItAndSayHowToRaiseIt) {
  const std::vector<std::uint8_t> block(5000, 0);
  FileIO::LoadMemC load(nullptr);
  ASSERT_EQ(load.open_memory(block.data(), 5000, "", 0), FileIO::IO_OK);
  EXPECT_EQ(load.get_decode_budget(), DecodeBudgetC::for_document(5000));
  EXPECT_EQ(load.get_decode_allowance(), load.get_decode_budget());
  load.set_decode_allowance(10 * MIB);
  EXPECT_TRUE(load.take_decode_allowance(9 * MIB));
  EXPECT_FALSE(load.take_decode_allowance(2 * MIB));
  EXPECT_EQ(load.get_decode_allowance(), 1 * MIB) << "a refusal takes nothing";
  const std::string text = load.decode_refusal("PNG Image a.png: the picture (1920 x 1080)", 8294400);
  EXPECT_EQ(text,
            "PNG Image a.png: the picture (1920 x 1080) needs 7.9 MiB of decoded data, but only 1.0 MiB of the "
            "memory budget of 10.0 MiB is left (for a document of 4.9 KiB); raise it with --memory-budget SIZE or "
            "KELVANTO_MEMORY_BUDGET=SIZE.");
}

}  // namespace
