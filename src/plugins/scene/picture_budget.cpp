/*
 * Keeps the process-wide tally behind PictureBudgetC: a map from each owner to its claimed pixels,
 * plus their running total. Because of the map, a claim returns the owner's old pixels first, and
 * give_back subtracts exactly what was recorded.
 */
#include "plugins/scene/picture_budget.h"

#include <map>
#include <string>

#include "foundation/diagnostics.h"
#include "runtime/device_start.h"

namespace ScenePlugin {

namespace {

struct TallyS {
  std::map<const void*, std::int64_t> owners;
  std::int64_t total = 0;
  bool reported = false;
};

TallyS& tally() {
  static TallyS t;
  return t;
}

}  // namespace

PictureBudgetC::SizeS PictureBudgetC::fit(std::int32_t width, std::int32_t height) {
  const Runtime::FrameSizeS size = Runtime::default_frame_size(width, height);
  return {size.width, size.height};
}

bool PictureBudgetC::claim(const void* owner, std::int64_t pixels, std::string_view what) {
  give_back(owner);
  TallyS& t = tally();
  // The limit is tested as MAX_PIXELS - total, not total + pixels, so a huge request cannot
  // overflow. A refused owner ends up with no claim, since its old one was already given back.
  if (pixels < 0 || pixels > MAX_PIXELS - t.total) {
    if (!t.reported)
      Foundation::problem_output("\"" + std::string(what) +
                                 "\": the pictures drawn by the demo itself would take more than " +
                                 std::to_string(MAX_PIXELS) + " pixels; those that do not fit are not made");
    // The flag is never cleared, so only the first refusal in the process is reported.
    t.reported = true;
    return false;
  }
  t.owners[owner] = pixels;
  t.total += pixels;
  return true;
}

void PictureBudgetC::give_back(const void* owner) {
  TallyS& t = tally();
  const auto it = t.owners.find(owner);
  if (it == t.owners.end()) return;
  t.total -= it->second;
  t.owners.erase(it);
}

std::int64_t PictureBudgetC::claimed() { return tally().total; }

}  // namespace ScenePlugin
