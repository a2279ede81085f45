// Turns one run of the benchmark suite into the table scripts/bench prints
// (and the README keeps): every figure beside its floor or reference, the
// ratio, the goal and whether it is met.
//
//   kelvanto_bench_table RESULTS_DIR
//
// RESULTS_DIR holds the Google Benchmark JSON files scripts/bench wrote and
// tools.txt with the timed tool runs (key=value lines). A figure whose
// benchmark is missing or failed is shown as "-"; the table is still
// printed, then every such figure with the reason on standard error, and
// the exit status is 1: a figure that was not measured is a failed run, not
// a goal quietly missed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Why figures could not be measured, for the closing report.
std::vector<std::string> unmeasured;
// Errors benchmarks reported (SkipWithError), by benchmark name.
std::map<std::string, std::string> benchmark_errors;

// Keys errors by run_name; a later file reporting the same name replaces the earlier message,
// which is prefixed with the file it came from.
void collect_errors(const json& results, const std::string& file) {
  if (!results.contains("benchmarks")) return;
  for (const json& b : results["benchmarks"])
    if (b.value("error_occurred", false))
      benchmark_errors[b.value("run_name", "?")] = file + ": " + b.value("error_message", "failed");
}

// A missing or unparsable file gives an empty object, which every caller sees as a file with no
// benchmarks. Parsing also records its benchmark errors as a side effect, so reading order decides
// which errors later notes can cite.
json read_json(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return json::object();
  try {
    json results = json::parse(in);
    collect_errors(results, path.filename().string());
    return results;
  } catch (const json::exception&) {
    return json::object();
  }
}

// Records that `figure` has no value: the benchmarks' own errors say why
// when there are any.
void note_unmeasured(const std::string& figure, const std::string& what) {
  std::string why = what;
  // Every benchmark error collected so far is appended, not only those of this figure's benchmark,
  // because nothing ties a figure to its benchmark names.
  for (const auto& [name, error] : benchmark_errors) why += "; " + name + " failed (" + error + ")";
  unmeasured.push_back(figure + ": " + why);
}

// Splits each line at its first '=', so values may themselves contain '='. Lines without '=' are
// ignored, a repeated key keeps its last value, and a missing file gives an empty map.
std::map<std::string, std::string> read_pairs(const fs::path& path) {
  std::map<std::string, std::string> pairs;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) pairs[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return pairs;
}

// The median of repetitions when there are several, else the one run; null
// when missing or skipped with an error.
const json* find_run(const json& results, const std::string& name) {
  if (!results.contains("benchmarks")) return nullptr;
  const json* single = nullptr;
  for (const json& b : results["benchmarks"]) {
    if (b.value("run_name", "") != name) continue;
    // An error on any matching entry makes the whole figure unmeasured, even if a median entry
    // follows.
    if (b.value("error_occurred", false)) return nullptr;
    if (b.value("aggregate_name", "") == "median") return &b;
    // Other aggregates such as mean or stddev are skipped; the first plain iteration is the
    // fallback when no median exists.
    if (b.value("run_type", "") == "iteration" && !single) single = &b;
  }
  return single;
}

std::optional<double> field(const json* run, const std::string& key) {
  // A key holding a non-number, such as a string, counts as absent.
  if (!run || !run->contains(key) || !(*run)[key].is_number()) return std::nullopt;
  return (*run)[key].get<double>();
}

// Times as milliseconds whatever unit the benchmark reported in.
std::optional<double> millis(const json* run, const char* key) {
  const auto value = field(run, key);
  if (!value) return std::nullopt;
  const std::string unit = run->value("time_unit", "ns");
  // A missing or unknown unit is treated as nanoseconds. For example, 2500 with unit "us" becomes
  // 2.5 ms.
  const double scale = unit == "s" ? 1e3 : unit == "ms" ? 1.0 : unit == "us" ? 1e-3 : 1e-6;
  return *value * scale;
}

std::string number(std::optional<double> v, const char* unit, int decimals = 1) {
  if (!v || !std::isfinite(*v)) return "-";
  char text[64];
  // An empty unit adds no space. For example, number(12.345, "ms") gives "12.3 ms", and NaN or
  // infinity gives "-".
  std::snprintf(text, sizeof text, "%.*f%s%s", decimals, *v, *unit ? " " : "", unit);
  return text;
}

// The six columns, in the order the table prints them.
struct RowS {
  std::string figure, value, reference, ratio, goal, met;
};

// Ratio value / reference and whether it meets `limit` (at most, or at
// least when `at_least`).
void judge(RowS& row, std::optional<double> value, std::optional<double> reference, double limit, bool at_least,
           int decimals = 2) {
  // A zero reference is counted as unmeasured, like a missing one, which also keeps the division
  // below from being by zero.
  if (!value || !reference || *reference == 0) {
    row.ratio = "-";
    row.met = "no (not measured)";
    note_unmeasured(row.figure, !value ? "no value" : "no floor or reference");
    return;
  }
  const double ratio = *value / *reference;
  row.ratio = number(ratio, "", decimals);
  // For example, a ratio of 0.8 against an at-most limit of 1.0 is "yes"; with at_least it would
  // be "no".
  row.met = (at_least ? ratio >= limit : ratio <= limit) ? "yes" : "no";
}

// Returns the first three fields of /proc/loadavg; if the file cannot be read, the three strings
// stay empty.
std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvanto_bench_table RESULTS_DIR\n");
    // Exit status 2 marks wrong usage, kept apart from 1, which means figures were not measured.
    return 2;
  }
  const fs::path dir = argv[1];
  // Missing files are not fatal here: their figures simply come out as "-" and are reported at the
  // end.
  const json load = read_json(dir / "load_first_frame.json");
  const json walk = read_json(dir / "frame_walk.json");
  const json sample = read_json(dir / "sample_frame.json");
  const json metaball = read_json(dir / "metaball.json");
  const json audio = read_json(dir / "audio.json");
  auto tools = read_pairs(dir / "tools.txt");
  const auto tool_value = [&](const std::string& key) -> std::optional<double> {
    const auto it = tools.find(key);
    if (it == tools.end() || it->second.empty()) return std::nullopt;
    // atof turns non-numeric text into 0 rather than no value.
    return std::atof(it->second.c_str());
  };

  std::vector<RowS> rows;

  // Start to first frame and peak memory, for the synthetic production and
  // the same with engine scenes.
  for (int variant = 0; variant < 2; ++variant) {
    const std::string v = std::to_string(variant);
    const std::string what = variant == 0 ? "synthetic production" : "synthetic production with engine scenes";
    const json* floor = find_run(load, "BM_DecodeFloor/" + v + "/iterations:1");
    // Each start ran in a process of its own (start_V_1.json, ...); the one
    // with the median time is shown, with its phases and CPU.
    std::vector<json> starts;
    // Reading stops at the first missing or unparsable start file, so the files must be numbered
    // without gaps from 1.
    for (int i = 1;; ++i) {
      json run = read_json(dir / ("start_" + v + "_" + std::to_string(i) + ".json"));
      if (!run.contains("benchmarks")) break;
      starts.push_back(std::move(run));
    }
    std::vector<const json*> start_runs;
    for (const json& run : starts)
      if (const json* r = find_run(run, "BM_StartToFirstFrame/" + v + "/iterations:1/manual_time");
          r && millis(r, "real_time"))
        start_runs.push_back(r);
    std::sort(start_runs.begin(), start_runs.end(),
              [](const json* a, const json* b) { return *millis(a, "real_time") < *millis(b, "real_time"); });
    // (size - 1) / 2 takes the lower middle for an even count: 4 runs give index 1, and 5 runs
    // give index 2. The result is a real run, never an average.
    const json* start = start_runs.empty() ? nullptr : start_runs[(start_runs.size() - 1) / 2];
    RowS row{
        "Start to first frame, " + what + ", median of " + std::to_string(start_runs.size()) + " fresh processes (ms)",
        number(millis(start, "real_time"), "ms", 0),
        "bare decoding loop, 1 thread: " + number(millis(floor, "real_time"), "ms", 0),
        "",
        "≤ 1.0 (stretch 0.6)",
        ""};
    // Only the 1.0 goal is judged; the stretch goal of 0.6 appears in the text alone.
    judge(row, millis(start, "real_time"), millis(floor, "real_time"), 1.0, false);
    rows.push_back(row);
    RowS cpu{"  CPU of the whole start, all threads (ms)",
             number(field(start, "process_cpu_ms"), "ms", 0),
             "CPU of the decoding loop: " + number(field(floor, "process_cpu_ms"), "ms", 0),
             "",
             "(shows the work)",
             "-"};
    const auto a = field(start, "process_cpu_ms"), b = field(floor, "process_cpu_ms");
    // This ratio is informational: it is not judged, and a missing value is not reported as
    // unmeasured.
    cpu.ratio = a && b && *b > 0 ? number(*a / *b, "", 2) : "-";
    rows.push_back(cpu);
    // What two cores nobody else uses would allow at best: the start's CPU
    // spread over both, or the drawing thread's own CPU if that is longer.
    // Derived, not measured: it shows what the work allows when the
    // machine's other load decides the clock figure.
    const auto main_cpu = field(start, "main_thread_cpu_ms");
    std::optional<double> best;
    // For example, 900 ms of CPU across all threads and 300 ms on the drawing thread give max(450,
    // 300) = 450 ms.
    if (a && main_cpu) best = std::max(*a / 2.0, *main_cpu);
    RowS idle{
        "  at best on two idle cores: max(CPU / 2, drawing thread's CPU " + number(main_cpu, "", 0) + ") (ms, derived)",
        number(best, "ms", 0),
        "CPU of the decoding loop: " + number(b, "ms", 0),
        best && b && *b > 0 ? number(*best / *b, "", 2) : "-",
        "(shows what the work allows)",
        "-"};
    rows.push_back(idle);
    RowS phases{"  phases: load / device / first initialisation / first frame (ms)",
                number(field(start, "load_ms"), "", 0) + " / " + number(field(start, "device_ms"), "", 0) + " / " +
                    number(field(start, "initialise_ms"), "", 0) + " / " + number(field(start, "frame_ms"), "", 0),
                "",
                "",
                "",
                "-"};
    rows.push_back(phases);

    // Each variant's peak memory comes from its own file, read after that variant's start files.
    const json peak = read_json(dir / ("peak_memory_" + v + ".json"));
    const json* p = find_run(peak, "BM_StartPeakMemory/" + v + "/iterations:1");
    RowS memory{"Peak memory of the start, " + what + ", own (anonymous) memory (MB)",
                number(field(p, "peak_MB"), "MB", 0),
                "document " + number(field(p, "document_MB"), "MB", 0) + " + textures " +
                    number(field(p, "textures_MB"), "MB", 0) + " + 64 MiB = " + number(field(p, "budget_MB"), "MB", 0),
                "",
                "≤ 1.0",
                ""};
    // The budget is taken from the benchmark's own budget_MB, not recomputed from the parts shown
    // beside it.
    judge(memory, field(p, "peak_MB"), field(p, "budget_MB"), 1.0, false);
    rows.push_back(memory);
    RowS beside{"  beside it: file-backed pages (libraries, the driver's code) / whole resident set's peak (MB)",
                number(field(p, "file_backed_MB"), "", 0) + " / " + number(field(p, "resident_peak_MB"), "", 0),
                "",
                "",
                "",
                "-"};
    rows.push_back(beside);
    RowS after{"  own memory after load / device / first initialisation / first frame (MB)",
               number(field(p, "own_after_load_MB"), "", 0) + " / " + number(field(p, "own_after_device_MB"), "", 0) +
                   " / " + number(field(p, "own_after_initialise_MB"), "", 0) + " / " +
                   number(field(p, "own_after_frame_MB"), "", 0),
               "",
               "",
               "",
               "-"};
    rows.push_back(after);
  }

  // Frame overhead.
  {
    const json* w = find_run(walk, "BM_RecordingWalk");
    // cpu_time is converted to milliseconds here and then multiplied by 1e3 for microseconds.
    const auto us = millis(w, "cpu_time");
    RowS row{"Frame walk + parameters, 43 effects, recording device (µs CPU)",
             number(us ? *us * 1e3 : us, "µs", 1),
             "60 Hz frame: 16667 µs",
             "",
             "≤ 1 %",
             ""};
    // The judged value is 100 times the microseconds, so the ratio is a percentage of the frame.
    // For example, 50 µs gives 5000 / 16666.7 = 0.300, within the 1.0 % limit.
    judge(row, us ? std::optional<double>(*us * 1e3 * 100.0) : std::nullopt, 16666.7, 1.0, false, 3);
    // The percent sign is added only when a ratio was computed, so an unmeasured row keeps a bare
    // "-".
    if (row.ratio != "-") row.ratio += " %";
    rows.push_back(row);
    const json* s = find_run(sample, "BM_SampleFrame");
    const auto cpu = field(s, "thread_cpu_us");
    RowS own{"Player CPU per frame, sample production, renderer removed (µs)",
             number(cpu, "µs", 0),
             "60 Hz frame: 16667 µs",
             "",
             "(reported)",
             "-"};
    // The ratio is given as a percentage of a 60 Hz frame and is not judged.
    own.ratio = cpu ? number(*cpu / 16666.7 * 100.0, "%", 2) : "-";
    if (!cpu) note_unmeasured(own.figure, "no value");
    // A missing no_renderer field counts as 0, so the figure is flagged unless the benchmark
    // positively reports that the renderer was removed.
    if (field(s, "no_renderer").value_or(0) == 0) own.figure += " [renderer NOT removed]";
    rows.push_back(own);
  }

  // Capture, over rounds in which references and tool runs took turns.
  {
    // One capture round: reference runs from capture_R.json together with the tool runs whose
    // tools.txt keys end in R.
    struct RoundS {
      std::optional<double> draw_fps, encode_fps, png_encode_fps, video_fps, png_fps;
      // Frames a second of the renders with the tool's start taken off.
      std::optional<double> video_frames_fps, png_frames_fps;
      std::optional<double> draw_cpu, encode_cpu, png_encode_cpu, video_cpu, png_cpu;  // ms per frame
    };
    std::vector<RoundS> rounds;
    // One frame count applies to every round.
    const auto frames = tool_value("frames");
    // Rounds are read until the first missing or unparsable capture file.
    for (int r = 1;; ++r) {
      const json capture = read_json(dir / ("capture_" + std::to_string(r) + ".json"));
      if (!capture.contains("benchmarks")) break;
      const json* draw = find_run(capture, "BM_DrawAlone/iterations:1/manual_time");
      const json* encode = find_run(capture, "BM_EncodeAlone/iterations:1/manual_time");
      const json* png_encode = find_run(capture, "BM_PngSequenceEncodeAlone/iterations:1/manual_time");
      RoundS round;
      round.draw_fps = field(draw, "fps");
      round.encode_fps = field(encode, "fps");
      const auto per_frame_cpu = [](const json* run) -> std::optional<double> {
        // Cores busy times wall milliseconds over frames gives CPU milliseconds per frame. For
        // example, 1.8 cores over 5000 ms for 250 frames is 36 ms.
        const auto busy = field(run, "cores_busy"), wall = millis(run, "real_time"), n = field(run, "frames");
        if (!busy || !wall || !n || *n <= 0) return std::nullopt;
        return *busy * *wall / *n;
      };
      round.draw_cpu = per_frame_cpu(draw);
      round.encode_cpu = per_frame_cpu(encode);
      round.png_encode_fps = field(png_encode, "fps");
      round.png_encode_cpu = per_frame_cpu(png_encode);
      const std::string k = std::to_string(r);
      const auto rate = [&](const char* key) -> std::optional<double> {
        // Keys are the prefix plus the round number, for example "video_seconds_3".
        const auto seconds = tool_value(key + k);
        if (!seconds || !frames || *seconds <= 0) return std::nullopt;
        return *frames / *seconds;
      };
      const auto cpu = [&](const char* key) -> std::optional<double> {
        const auto seconds = tool_value(key + k);
        if (!seconds || !frames || *frames <= 0) return std::nullopt;
        // The tool's CPU seconds become milliseconds per frame.
        return *seconds * 1e3 / *frames;
      };
      round.video_fps = rate("video_seconds_");
      round.png_fps = rate("png_seconds_");
      const auto frames_rate = [&](const char* key) -> std::optional<double> {
        const auto seconds = tool_value(key + k), start = tool_value("start_seconds_" + k);
        // Needs at least 2 frames and a run longer than its start. The first frame is charged to
        // the start, so 300 frames over 12 s with a 2 s start give 299 / 10 = 29.9 frames a
        // second.
        if (!seconds || !start || !frames || *frames < 2 || *seconds <= *start) return std::nullopt;
        return (*frames - 1) / (*seconds - *start);
      };
      round.video_frames_fps = frames_rate("video_seconds_");
      round.png_frames_fps = frames_rate("png_seconds_");
      round.video_cpu = cpu("video_cpu_");
      round.png_cpu = cpu("png_cpu_");
      rounds.push_back(round);
    }
    // Rounds without a value are left out. Unlike the start median, an even count averages the two
    // middle values: 10, 12, 14 and 20 give 13.
    const auto median = [&](auto get) -> std::optional<double> {
      std::vector<double> values;
      for (const RoundS& r : rounds)
        if (const std::optional<double> v = get(r)) values.push_back(*v);
      if (values.empty()) return std::nullopt;
      std::sort(values.begin(), values.end());
      const std::size_t n = values.size();
      return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    };
    // Judges the median of each round's own ratio, not a ratio of medians, and requires at least
    // the limit.
    const auto ratio_row = [&](RowS& row, auto ratio_of, double limit) {
      const auto ratio = median(ratio_of);
      row.ratio = number(ratio, "", 2);
      row.met = !ratio ? "no (not measured)" : *ratio >= limit ? "yes" : "no";
      if (!ratio) note_unmeasured(row.figure, "no capture round measured it");
    };
    // Each reference keeps both cores busy on its own, so a render that does
    // both jobs is bound by their CPU together: at most cores / (CPU per
    // frame of drawing alone + CPU per frame of encoding alone) frames a
    // second.
    const auto cores = tool_value("cores");
    const auto limit = [&](std::optional<double> draw, std::optional<double> encode) -> std::optional<double> {
      // For example, 2 cores with 20 ms of drawing and 30 ms of encoding per frame allow 2000 / 50
      // = 40 frames a second.
      if (!cores || !draw || !encode || *draw + *encode <= 0) return std::nullopt;
      return *cores * 1e3 / (*draw + *encode);
    };
    // The count covers every round read, including rounds that lack some values.
    const std::string over = " (median of " + std::to_string(rounds.size()) + " rounds)";
    RowS video{"kelvanto render, sample to H.264 1280x720, its start taken off (frames/s; whole run in brackets)",
               number(median([](const RoundS& r) { return r.video_frames_fps; }), "fps", 2) + " (" +
                   number(median([](const RoundS& r) { return r.video_fps; }), "", 2) + ")",
               "CPU-bound limit " +
                   number(median([&](const RoundS& r) { return limit(r.draw_cpu, r.encode_cpu); }), "", 2) +
                   " (drawing alone " + number(median([](const RoundS& r) { return r.draw_fps; }), "", 2) +
                   ", encoding alone " + number(median([](const RoundS& r) { return r.encode_fps; }), "", 2) + ")",
               "",
               "≥ 0.95" + over,
               ""};
    ratio_row(
        video,
        [&](const RoundS& r) -> std::optional<double> {
          // Each round's render is compared with the limit from that same round's references, so
          // load that changes between rounds affects both sides.
          const auto l = limit(r.draw_cpu, r.encode_cpu);
          if (!r.video_frames_fps || !l) return std::nullopt;
          return *r.video_frames_fps / *l;
        },
        0.95);
    rows.push_back(video);
    RowS png{
        "kelvanto render, sample to a PNG sequence 1280x720, its start taken off (frames/s; whole run in "
        "brackets)",
        number(median([](const RoundS& r) { return r.png_frames_fps; }), "fps", 2) + " (" +
            number(median([](const RoundS& r) { return r.png_fps; }), "", 2) + ")",
        "CPU-bound limit " +
            number(median([&](const RoundS& r) { return limit(r.draw_cpu, r.png_encode_cpu); }), "", 2) +
            " (drawing alone " + number(median([](const RoundS& r) { return r.draw_fps; }), "", 2) +
            ", PNG encoding alone " + number(median([](const RoundS& r) { return r.png_encode_fps; }), "", 2) + ")",
        "",
        "≥ 0.95" + over,
        ""};
    ratio_row(
        png,
        [&](const RoundS& r) -> std::optional<double> {
          const auto l = limit(r.draw_cpu, r.png_encode_cpu);
          if (!r.png_frames_fps || !l) return std::nullopt;
          return *r.png_frames_fps / *l;
        },
        0.95);
    rows.push_back(png);
    // The work itself, which the machine's other load does not change much:
    // CPU per frame of the whole render (ffmpeg included) against drawing
    // alone plus encoding alone.
    RowS work{"  CPU per frame: H.264 render / drawing alone + encoding alone (ms)",
              number(median([](const RoundS& r) { return r.video_cpu; }), "", 0) + " / " +
                  number(median([](const RoundS& r) { return r.draw_cpu; }), "", 0) + " + " +
                  number(median([](const RoundS& r) { return r.encode_cpu; }), "", 0),
              "",
              "",
              "",
              "-"};
    // As with the other CPU rows, this ratio is neither judged nor reported when missing.
    work.ratio = number(median([](const RoundS& r) -> std::optional<double> {
                          if (!r.video_cpu || !r.draw_cpu || !r.encode_cpu) return std::nullopt;
                          return *r.video_cpu / (*r.draw_cpu + *r.encode_cpu);
                        }),
                        "", 2);
    rows.push_back(work);
    RowS png_work{"  CPU per frame: PNG render / drawing alone + PNG encoding alone (ms)",
                  number(median([](const RoundS& r) { return r.png_cpu; }), "", 0) + " / " +
                      number(median([](const RoundS& r) { return r.draw_cpu; }), "", 0) + " + " +
                      number(median([](const RoundS& r) { return r.png_encode_cpu; }), "", 0),
                  "",
                  "",
                  "",
                  "-"};
    png_work.ratio = number(median([](const RoundS& r) -> std::optional<double> {
                              if (!r.png_cpu || !r.draw_cpu || !r.png_encode_cpu) return std::nullopt;
                              return *r.png_cpu / (*r.draw_cpu + *r.png_encode_cpu);
                            }),
                            "", 2);
    rows.push_back(png_work);
  }

  // Metaballs.
  for (const char* arg : {"0", "120"}) {
    // Each frame argument is compared with the reference implementation run on the same argument.
    const json* fast = find_run(metaball, std::string("BM_MetaballUpdate/") + arg);
    const json* plain = find_run(metaball, std::string("BM_MetaballUpdateReference/") + arg);
    RowS row{std::string("Metaball surface update, frame ") + arg + " (ms CPU, identical triangles)",
             number(millis(fast, "cpu_time"), "ms", 2),
             "plain implementation: " + number(millis(plain, "cpu_time"), "ms", 1),
             "",
             "≤ 0.1",
             ""};
    // A ratio of at most 0.1 means the update must take no more than a tenth of the reference's
    // CPU time.
    judge(row, millis(fast, "cpu_time"), millis(plain, "cpu_time"), 0.1, false, 3);
    rows.push_back(row);
  }

  // Music.
  {
    const json* decode = find_run(audio, "BM_Mp3Decode");
    RowS row{"MP3 decoding, sample music (× real time, one core)",
             number(field(decode, "x_real_time"), "×", 0),
             "500 ×",
             "",
             "≥ 1 (500 × real time)",
             ""};
    // Judged against 500 with at_least, so 650 × real time gives 1.30 and is met.
    judge(row, field(decode, "x_real_time"), 500.0, 1.0, true);
    rows.push_back(row);
    const json* thread = find_run(audio, "BM_SoundThread/iterations:1/manual_time");
    RowS sound{"Sound thread while playing (% of a core)",
               number(field(thread, "core_percent"), "%", 3),
               "0.5 %",
               "",
               "≤ 1 (0.5 % of a core)",
               ""};
    // A nonzero dummy_driver is flagged in the figure, but the value is still judged.
    if (field(thread, "dummy_driver").value_or(0) != 0) sound.figure += " [SDL dummy driver: no sound card]";
    // A reference of 0.5 with an at-most limit of 1.0 requires at most 0.5 % of a core.
    judge(sound, field(thread, "core_percent"), 0.5, 1.0, false);
    rows.push_back(sound);
  }

  // The header and separator rows form a Markdown table.
  std::printf("| Figure | Value | Floor / reference | Ratio | Goal | Met? |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const RowS& r : rows)
    std::printf("| %s | %s | %s | %s | %s | %s |\n", r.figure.c_str(), r.value.c_str(), r.reference.c_str(),
                r.ratio.c_str(), r.goal.c_str(), r.met.c_str());
  std::string when;
  // The run date comes only from the load benchmark's context; without it the line starts with an
  // empty value.
  if (load.contains("context")) when = load["context"].value("date", "");
  // count is checked before operator[], which would otherwise insert an empty entry. The end load
  // average is read now, after all parsing.
  std::printf("\nRun %s; load average at the start %s, at the end %s; %s.\n", when.c_str(),
              tools.count("load_start") ? tools["load_start"].c_str() : "?", load_average().c_str(),
              tools.count("machine") ? tools["machine"].c_str() : "");
  // The table and summary are already printed, so a failed run still shows everything that was
  // measured before exiting with 1.
  if (!unmeasured.empty()) {
    std::fprintf(stderr, "kelvanto_bench_table: %zu figure(s) could not be measured:\n", unmeasured.size());
    for (const std::string& why : unmeasured) std::fprintf(stderr, "  %s\n", why.c_str());
    return 1;
  }
  return 0;
}
