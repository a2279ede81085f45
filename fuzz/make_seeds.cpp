// Writes the fuzz target's seed corpus: documents this project writes, so
// the fuzzer starts from every chunk kind the loader knows.
#include <cstdio>
#include <string>
#include <vector>

#include "support/test_classes.h"

namespace {

bool write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const std::vector<std::uint8_t> sample = TestClasses::build_sample_document();
  std::vector<std::uint8_t> magic_only(sample.begin(), sample.begin() + 14);
  std::vector<std::uint8_t> half(sample.begin(), sample.begin() + static_cast<long>(sample.size() / 2));
  if (!write(dir + "/sample.kvd", sample) || !write(dir + "/magic_only.kvd", magic_only) ||
      !write(dir + "/half.kvd", half)) {
    std::perror("make_seeds");
    return 1;
  }
  return 0;
}
