#pragma once
// Makes documents in the background and makes them again when the files
// they were made from change: the engine of `kelvanto play --watch`.
//
// A job (loading a document file, building a description) runs on a
// worker thread of its own, with a factory of its own, so it shares nothing
// with the thread that draws; it only reads files and builds objects, which
// never touches OpenGL (device resources are made later, by initialise, on
// the drawing thread). The finished document is handed over whole with
// take_result(), between frames.
//
// Inputs are the files the last good job named, plus those of any failed
// job since. Changes are found by looking at their modification times and sizes
// (at most every POLL_INTERVAL); a new build starts once a change has stayed
// the same for one more look, so an editor's save in several writes is
// built once. A change made while a job runs is found after it.
//
// Thread: every member function is called from one thread (the player's);
// the job runs on the worker. The destructor waits for a running job.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "document/document.h"
#include "foundation/plugin_class/factory.h"

namespace Tools {

// A document together with the factory its objects came from (which must
// outlive them, so it is declared first and destroyed last) and the files
// it was made from.
struct BuiltDocumentS {
  std::unique_ptr<PluginClass::FactoryC> factory;
  std::unique_ptr<Document::DocumentC> document;
  std::vector<std::filesystem::path> inputs;
};

// Makes one document into `out`, telling `progress` how far it got (0..1,
// from the worker thread). Returns false with a message for the user in
// `error`; `out.inputs` should still name what to watch for a fix.
using DocumentJobF =
    std::function<bool(BuiltDocumentS& out, const std::function<void(float)>& progress, std::string& error)>;

class DocumentReloaderC {
public:
  static constexpr std::chrono::milliseconds POLL_INTERVAL{100};

  struct ResultS {
    bool ok = false;
    BuiltDocumentS built;
    std::string error;
  };

  explicit DocumentReloaderC(DocumentJobF job) : job_(std::move(job)) {}
  ~DocumentReloaderC();
  DocumentReloaderC(const DocumentReloaderC&) = delete;
  DocumentReloaderC& operator=(const DocumentReloaderC&) = delete;

  // Starts the job now unless it runs already or its result waits to be
  // taken.
  void start();
  bool busy() const { return running_; }
  // How far the running job got, 0..1.
  float progress() const { return progress_.load(); }

  // The finished job's result, once; nothing while it runs or when there
  // is none.
  std::optional<ResultS> take_result();

  // Looks for changed inputs of the last finished job, at most once per
  // POLL_INTERVAL, and starts the job again when a change has settled.
  // True when it started the job.
  bool poll_changes(std::chrono::steady_clock::time_point now);

  const std::vector<std::filesystem::path>& get_inputs() const { return inputs_; }

private:
  struct StampS {
    bool exists = false;
    std::filesystem::file_time_type written{};
    std::uintmax_t size = 0;
    bool operator==(const StampS&) const = default;
  };
  static StampS stamp_of(const std::filesystem::path& path);
  std::vector<StampS> stamps_of(const std::vector<std::filesystem::path>& paths) const;

  DocumentJobF job_;
  std::thread worker_;
  std::atomic<bool> running_{false};
  std::atomic<float> progress_{0.0f};
  std::mutex mutex_;
  std::optional<ResultS> finished_;  // guarded by mutex_

  std::vector<std::filesystem::path> inputs_;
  std::vector<StampS> recorded_;  // the inputs as the last job saw them
  std::vector<std::filesystem::path> started_paths_;
  std::vector<StampS> started_stamps_;
  std::optional<std::vector<StampS>> pending_;  // a change seen at the last look
  std::chrono::steady_clock::time_point last_look_{};
};

}  // namespace Tools
