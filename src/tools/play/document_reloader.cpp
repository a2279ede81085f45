#include "tools/play/document_reloader.h"

#include <algorithm>
#include <exception>

namespace Tools {

DocumentReloaderC::~DocumentReloaderC() {
  if (worker_.joinable()) worker_.join();
}

void DocumentReloaderC::start() {
  if (running_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) return;
  }
  if (worker_.joinable()) worker_.join();
  // What the job will read, as it is now: a change from here on, even while
  // the job runs, makes the next look start again.
  started_paths_ = inputs_;
  started_stamps_ = stamps_of(inputs_);
  pending_.reset();
  progress_ = 0.0f;
  running_ = true;
  worker_ = std::thread([this] {
    ResultS result;
    try {
      result.ok = job_(
          result.built, [this](float f) { progress_ = f; }, result.error);
    } catch (const std::exception& e) {
      // Nothing may leave the worker: a throwing job is a failed build.
      result.ok = false;
      result.error = e.what();
    }
    if (!result.ok) {
      result.built.document.reset();
      result.built.factory.reset();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = std::move(result);
    running_ = false;
  });
}

std::optional<DocumentReloaderC::ResultS> DocumentReloaderC::take_result() {
  std::optional<ResultS> result;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!finished_) return std::nullopt;
    result = std::move(finished_);
    finished_.reset();
  }
  if (worker_.joinable()) worker_.join();
  // A failed job may not know all its inputs (a description that does not
  // parse names none); the fix may come in any file watched so far.
  if (result->ok) {
    inputs_ = result->built.inputs;
  } else {
    for (const std::filesystem::path& input : result->built.inputs)
      if (std::find(inputs_.begin(), inputs_.end(), input) == inputs_.end()) inputs_.push_back(input);
  }
  recorded_.clear();
  for (const std::filesystem::path& input : inputs_) {
    StampS stamp = stamp_of(input);
    for (std::size_t i = 0; i < started_paths_.size(); ++i)
      if (started_paths_[i] == input) stamp = started_stamps_[i];
    recorded_.push_back(stamp);
  }
  return result;
}

bool DocumentReloaderC::poll_changes(std::chrono::steady_clock::time_point now) {
  if (running_ || inputs_.empty()) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) return false;
  }
  if (now - last_look_ < POLL_INTERVAL) return false;
  last_look_ = now;
  std::vector<StampS> current = stamps_of(inputs_);
  if (current == recorded_) {
    pending_.reset();
    return false;
  }
  if (pending_ && *pending_ == current) {
    start();
    return true;
  }
  pending_ = std::move(current);
  return false;
}

DocumentReloaderC::StampS DocumentReloaderC::stamp_of(const std::filesystem::path& path) {
  StampS stamp;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return stamp;
  stamp.written = std::filesystem::last_write_time(path, ec);
  if (ec) return stamp;
  stamp.size = std::filesystem::file_size(path, ec);
  if (ec) return StampS{};
  stamp.exists = true;
  return stamp;
}

std::vector<DocumentReloaderC::StampS> DocumentReloaderC::stamps_of(
    const std::vector<std::filesystem::path>& paths) const {
  std::vector<StampS> stamps;
  stamps.reserve(paths.size());
  for (const std::filesystem::path& path : paths) stamps.push_back(stamp_of(path));
  return stamps;
}

}  // namespace Tools
