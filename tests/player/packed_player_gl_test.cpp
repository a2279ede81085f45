// The player `kelvanto pack` writes, as a compo machine gets it: a folder
// moved anywhere, started from another folder with an empty
// LD_LIBRARY_PATH. Every library it loads must be a library every desktop
// has, or one the folder carries. Its size is printed for the record.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/run_command.h"

namespace {

namespace fs = std::filesystem;

using RunCommand::quoted;
using RunCommand::run;
using RunCommand::RunS;

// Libraries that come with the C library, the compiler's runtime, or the
// graphics driver of any desktop.
const std::set<std::string> SYSTEM = {"libc.so.6",   "libm.so.6",     "libdl.so.2",          "libpthread.so.0",
                                      "librt.so.1",  "libgcc_s.so.1", "libGL.so.1",          "libOpenGL.so.0",
                                      "libGLX.so.0", "libEGL.so.1",   "ld-linux-x86-64.so.2"};
// The desktop's window systems and sound servers, which Debian's SDL2 calls
// directly: a desktop has them, and carrying them would cut the player off
// from the ones its machine runs.
const std::set<std::string> DESKTOP = {"libX11.so.6",
                                       "libXext.so.6",
                                       "libXcursor.so.1",
                                       "libXi.so.6",
                                       "libXfixes.so.3",
                                       "libXrandr.so.2",
                                       "libwayland-client.so.0",
                                       "libwayland-egl.so.1",
                                       "libwayland-cursor.so.0",
                                       "libxkbcommon.so.0",
                                       "libasound.so.2",
                                       "libpulse.so.0",
                                       "libpulse-simple.so.0",
                                       "libdrm.so.2",
                                       "libgbm.so.1"};

// The newest C library it is made to load on: that of the oldest desktops
// still in use (an LTS release of 2022 ships 2.35).
constexpr int OLDEST_GLIBC_MINOR = 35;

// The GLIBC_2.N versions an ELF file's dynamic symbols ask for, as minor
// numbers N.
std::set<int> glibc_versions(const fs::path& file) {
  const RunS r = run("objdump -T " + quoted(file));
  std::set<int> minors;
  const std::regex version(R"(\bGLIBC_2\.([0-9]+))");
  for (std::sregex_iterator it(r.output.begin(), r.output.end(), version), end; it != end; ++it)
    minors.insert(std::stoi((*it)[1]));
  return minors;
}

// NEEDED entries of an ELF file.
std::vector<std::string> needed(const fs::path& file) {
  const RunS r = run("readelf -d " + quoted(file));
  std::vector<std::string> names;
  const std::regex entry(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
  for (std::sregex_iterator it(r.output.begin(), r.output.end(), entry), end; it != end; ++it)
    names.push_back((*it)[1]);
  return names;
}

class PackedPlayerTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kelvanto_packed_" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "elsewhere");
    setenv("KELVANTO_NO_DIALOGS", "1", 1);
    setenv("KELVANTO_SILENT_AUDIO", "1", 1);
    setenv("KELVANTO_DEBUG", "1", 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_F(PackedPlayerTest, LoadsOnlyDesktopLibrariesOrWhatItCarries) {
  // Packed by the tool's default: the portable player of this build.
  const fs::path packed = dir_ / "pack" / "short-demo";
  const RunS p = run(std::string(KELVANTO_TOOL) + " pack " + quoted(KELVANTO_FIXTURE_DOCUMENT) + " " +
                     quoted(KELVANTO_FIXTURE_MUSIC) + " -o " + quoted(packed) + " --title Short");
  ASSERT_EQ(p.status, 0) << p.output;
  // The folder is moved: nothing may point back to where it was made.
  const fs::path moved = dir_ / "moved";
  fs::rename(packed, moved);
  const fs::path program = moved / "short-demo";
  ASSERT_TRUE(fs::is_regular_file(program));
  std::set<std::string> carried;
  for (const auto& entry : fs::directory_iterator(moved / "lib")) carried.insert(entry.path().filename());
  std::printf("packed player: %ju bytes, %zu libraries carried\n", static_cast<std::uintmax_t>(fs::file_size(program)),
              carried.size());

  // Stripped: no symbol table left.
  EXPECT_EQ(run("readelf -S " + quoted(program)).output.find(".symtab"), std::string::npos);
  // libstdc++ is linked in.
  for (const std::string& name : needed(program)) EXPECT_EQ(name.rfind("libstdc++", 0), std::string::npos) << name;

  // What the loader must find for the player and what it carries.
  std::vector<fs::path> files{program};
  for (const std::string& name : carried) files.push_back(moved / "lib" / name);
  for (const fs::path& file : files)
    for (const std::string& name : needed(file))
      EXPECT_TRUE(SYSTEM.count(name) || DESKTOP.count(name) || carried.count(name))
          << file.filename() << " needs " << name << ", which is neither a desktop library nor carried";

  // None of them asks the C library for more than the oldest desktops have.
  for (const fs::path& file : files) {
    const std::set<int> versions = glibc_versions(file);
    ASSERT_FALSE(versions.empty()) << file.filename() << " asks the C library for nothing?";
    EXPECT_LE(*versions.rbegin(), OLDEST_GLIBC_MINOR)
        << file.filename() << " needs GLIBC_2." << *versions.rbegin() << "; it must load on 2." << OLDEST_GLIBC_MINOR
        << " (objdump -T shows which symbol)";
  }

  // Played from another folder with no library path: every library the
  // player or its carried libraries ask for comes from the folder or the
  // allowed system ones, and what it carries is what is used.
  const RunS r = run("cd " + quoted(dir_ / "elsewhere") + " && env LD_LIBRARY_PATH= LD_DEBUG=libs,files " +
                     quoted(program) + " --play --window 160x90");
  EXPECT_EQ(r.status, 0) << r.output;
  std::smatch frames;
  ASSERT_TRUE(std::regex_search(r.output, frames, std::regex("Frames drawn: ([0-9]+)"))) << r.output;
  EXPECT_GT(std::stoi(frames[1]), 0);
  const std::regex needed_by(R"(file=(\S+) \[0\];\s+(?:needed|dynamically loaded) by (\S+) \[0\])");
  const std::regex init(R"(calling init: (\S+))");
  std::map<std::string, std::string> loaded_from;  // file name -> path
  for (std::sregex_iterator it(r.output.begin(), r.output.end(), init), end; it != end; ++it) {
    const fs::path path((*it)[1].str());
    loaded_from[path.filename()] = path.string();
  }
  int checked = 0;
  for (std::sregex_iterator it(r.output.begin(), r.output.end(), needed_by), end; it != end; ++it) {
    const std::string name = (*it)[1], by = (*it)[2];
    const bool by_pack = by == program.string() || by.rfind((moved / "lib").string(), 0) == 0;
    if (!by_pack) continue;  // a system library's own needs are the system's
    ++checked;
    if (carried.count(name)) {
      EXPECT_EQ(fs::path(loaded_from[name]).parent_path(), moved / "lib") << name << " from " << loaded_from[name];
    } else {
      EXPECT_TRUE(SYSTEM.count(name) || DESKTOP.count(name)) << by << " loads " << name;
    }
  }
  EXPECT_GT(checked, 0) << r.output.substr(0, 4000);
}

TEST_F(PackedPlayerTest, WithoutAProductionItSaysSo) {
  const RunS r = run(std::string(KELVANTO_PORTABLE_PLAYER) + " --play");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("holds no production"), std::string::npos) << r.output;
}

}  // namespace
