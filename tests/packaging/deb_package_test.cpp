// The Debian package as someone who installs rather than builds gets it:
// made by CPack from this build, unpacked into a scratch root, its tool run
// from there. Its dependencies are runtime packages only.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "support/run_command.h"

namespace {

namespace fs = std::filesystem;

using RunCommand::quoted;
using RunCommand::run;
using RunCommand::RunS;

// Builds the package with CPack from this build's configuration, reads its Depends field, unpacks
// it without installing, and runs the unpacked tool.
TEST(DebPackage, InstallsIntoAScratchRootAndRunsFromThere) {
  // The process id in the name keeps concurrent runs from sharing a directory.
  const fs::path dir = fs::temp_directory_path() / ("kelvanto_deb_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Removal runs in the destructor so the directory goes even when an ASSERT returns early; the
  // error_code overload keeps a failed removal from throwing.
  struct CleanupS {
    fs::path dir;
    ~CleanupS() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup{dir};

  const RunS made = run(std::string(KELVANTO_CPACK) + " -G DEB --config " +
                        quoted(fs::path(KELVANTO_BUILD_DIR) / "CPackConfig.cmake") + " -B " + quoted(dir / "out"));
  ASSERT_EQ(made.status, 0) << made.output;
  fs::path deb;
  // The package file name is not fixed, so the output directory is searched for the .deb
  // extension.
  for (const auto& entry : fs::directory_iterator(dir / "out"))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_FALSE(deb.empty()) << made.output;

  const RunS depends = run("dpkg-deb -f " + quoted(deb) + " Depends");
  ASSERT_EQ(depends.status, 0) << depends.output;
  // Printed so the test log shows the dependency line even on success.
  std::printf("Depends: %s", depends.output.c_str());
  for (const char* runtime : {"libsdl2-2.0-0", "libmpg123-0", "liblzo2-2", "libpng16-16"})
    EXPECT_NE(depends.output.find(runtime), std::string::npos) << runtime << " missing from " << depends.output;
  // The word boundary after -dev matches any development package in the list.
  EXPECT_FALSE(std::regex_search(depends.output, std::regex(R"(-dev\b)"))) << depends.output;

  const fs::path root = dir / "root";
  // dpkg-deb -x only extracts the files; no package scripts run and nothing is registered.
  ASSERT_EQ(run("dpkg-deb -x " + quoted(deb) + " " + quoted(root)).status, 0);
  for (const char* file : {"usr/bin/kelvanto", "usr/bin/kelvanto-player", "usr/lib/kelvanto/portable/kelvanto-player",
                           "usr/share/man/man1/kelvanto.1.gz", "usr/share/man/man1/kelvanto-player.1.gz",
                           "usr/share/man/man1/kelvanto-pack.1.gz", "usr/share/man/man1/kelvanto-render.1.gz",
                           "usr/share/doc/kelvanto/README.md", "usr/share/doc/kelvanto/docs/description-format.md"})
    EXPECT_TRUE(fs::exists(root / file)) << file;

  // The unpacked command must run and its help must mention the pack subcommand.
  const RunS help = run(quoted(root / "usr/bin/kelvanto") + " --help");
  EXPECT_EQ(help.status, 0) << help.output;
  EXPECT_NE(help.output.find("pack"), std::string::npos) << help.output;
  // The manual page holds the command's own help.
  const RunS page = run("gzip -dc " + quoted(root / "usr/share/man/man1/kelvanto-pack.1.gz"));
  EXPECT_NE(page.output.find(".TH KELVANTO-PACK 1"), std::string::npos) << page.output;
  EXPECT_NE(page.output.find("--output"), std::string::npos) << page.output;
  // The installed tool packs with the installed portable player.
  const RunS pack = run(quoted(root / "usr/bin/kelvanto") + " pack " + quoted(KELVANTO_FIXTURE_DOCUMENT) + " " +
                        quoted(KELVANTO_FIXTURE_MUSIC) + " -o " + quoted(dir / "demo"));
  EXPECT_EQ(pack.status, 0) << pack.output;
  EXPECT_TRUE(fs::is_regular_file(dir / "demo" / "demo"));
  EXPECT_TRUE(fs::is_regular_file(dir / "demo" / "lib" / "libmpg123.so.0"));
}

}  // namespace
