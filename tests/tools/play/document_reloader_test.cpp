// Background builds and change watching: a job over a temporary file, whose
// results, errors and restarts are observed through the reloader's own
// interface. Times handed to poll_changes are made up; only the wait for a
// worker to finish is real, bounded by a generous deadline.
#include "tools/play/document_reloader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Tools::BuiltDocumentS;
using Tools::DocumentReloaderC;

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DocumentReloaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kelvanto_reloader_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    input_ = dir_ / "demo.json";
    write(input_, "first");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The job "builds" a document whose scene is named after the file's
  // text; a text starting with "bad" fails, one starting with "throw" throws.
  Tools::DocumentJobF job() {
    return [this](BuiltDocumentS& out, const std::function<void(float)>& progress, std::string& error) {
      ++runs_;
      {
        std::unique_lock<std::mutex> lock(gate_mutex_);
        gate_.wait(lock, [this] { return open_; });
      }
      out.inputs = {input_};
      const std::string text = read(input_);
      progress(0.5f);
      if (text.rfind("throw", 0) == 0) throw std::runtime_error("the job threw");
      if (text.rfind("bad", 0) == 0) {
        error = "cannot build: " + text;
        return false;
      }
      out.factory = std::make_unique<PluginClass::FactoryC>();
      out.document = std::make_unique<Document::DocumentC>(out.factory.get());
      out.document->get_scene()->set_name(text);
      return true;
    };
  }
  void set_gate(bool open) {
    {
      std::lock_guard<std::mutex> lock(gate_mutex_);
      open_ = open;
    }
    gate_.notify_all();
  }
  static std::optional<DocumentReloaderC::ResultS> wait_for(DocumentReloaderC& reloader) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto result = reloader.take_result()) return result;
      std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
  }
  // Two looks a poll interval apart: the first sees a change, the second
  // sees it settled and starts.
  static bool look_twice(DocumentReloaderC& reloader, std::chrono::steady_clock::time_point& now) {
    now += DocumentReloaderC::POLL_INTERVAL;
    const bool first = reloader.poll_changes(now);
    now += DocumentReloaderC::POLL_INTERVAL;
    return first || reloader.poll_changes(now);
  }

  fs::path dir_;
  fs::path input_;
  std::atomic<int> runs_{0};
  std::mutex gate_mutex_;
  std::condition_variable gate_;
  bool open_ = true;
};

TEST_F(DocumentReloaderTest, BuildsInTheBackgroundAndAgainOnceAChangeHasSettled) {
  DocumentReloaderC reloader(job());
  reloader.start();
  auto result = wait_for(reloader);
  ASSERT_TRUE(result);
  ASSERT_TRUE(result->ok) << result->error;
  EXPECT_EQ(result->built.document->get_scene()->get_name(), "first");
  EXPECT_EQ(reloader.get_inputs(), std::vector<fs::path>{input_});
  EXPECT_FALSE(reloader.take_result()) << "a result is taken once";

  auto now = std::chrono::steady_clock::now();
  EXPECT_FALSE(look_twice(reloader, now)) << "nothing changed";
  EXPECT_EQ(runs_, 1);

  write(input_, "second, longer");
  now += DocumentReloaderC::POLL_INTERVAL;
  EXPECT_FALSE(reloader.poll_changes(now)) << "a change is built only once it has settled";
  EXPECT_FALSE(reloader.poll_changes(now + 1ms)) << "and looks are at most one per interval";
  now += DocumentReloaderC::POLL_INTERVAL;
  EXPECT_TRUE(reloader.poll_changes(now));
  result = wait_for(reloader);
  ASSERT_TRUE(result && result->ok);
  EXPECT_EQ(result->built.document->get_scene()->get_name(), "second, longer");
  EXPECT_EQ(runs_, 2);

  // A file that goes away is a change too (an editor replacing it).
  fs::remove(input_);
  EXPECT_TRUE(look_twice(reloader, now));
  result = wait_for(reloader);
  ASSERT_TRUE(result);
}

TEST_F(DocumentReloaderTest, AFailedBuildKeepsWatchingForTheFix) {
  write(input_, "bad one");
  DocumentReloaderC reloader(job());
  reloader.start();
  auto result = wait_for(reloader);
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->ok);
  EXPECT_EQ(result->error, "cannot build: bad one");
  EXPECT_EQ(result->built.document, nullptr) << "nothing half-built is handed over";

  auto now = std::chrono::steady_clock::now();
  write(input_, "throw now");
  ASSERT_TRUE(look_twice(reloader, now));
  result = wait_for(reloader);
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->ok);
  EXPECT_EQ(result->error, "the job threw");

  write(input_, "fixed");
  ASSERT_TRUE(look_twice(reloader, now));
  result = wait_for(reloader);
  ASSERT_TRUE(result && result->ok);
  EXPECT_EQ(result->built.document->get_scene()->get_name(), "fixed");
}

TEST_F(DocumentReloaderTest, AChangeWhileBuildingIsBuiltAfterwards) {
  DocumentReloaderC reloader(job());
  reloader.start();
  ASSERT_TRUE(wait_for(reloader));

  set_gate(false);
  auto now = std::chrono::steady_clock::now();
  write(input_, "during, one");
  ASSERT_TRUE(look_twice(reloader, now));
  EXPECT_TRUE(reloader.busy());
  write(input_, "during, two!");  // while the job waits at the gate
  EXPECT_FALSE(look_twice(reloader, now)) << "no second job while one runs";
  reloader.start();  // while busy: nothing
  set_gate(true);
  auto result = wait_for(reloader);
  ASSERT_TRUE(result && result->ok);

  // Whatever the job read, the file has changed since it started, so it
  // runs once more, and then the watch is quiet.
  ASSERT_TRUE(look_twice(reloader, now));
  result = wait_for(reloader);
  ASSERT_TRUE(result && result->ok);
  EXPECT_EQ(result->built.document->get_scene()->get_name(), "during, two!");
  EXPECT_EQ(runs_, 3);
  EXPECT_FALSE(look_twice(reloader, now));
}

}  // namespace
