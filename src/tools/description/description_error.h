#pragma once
// The one failure of reading a description: where (the description file and
// a JSON path such as `layers[0].effects[3].params.Attributes/Opacity`) and
// what was expected there. Thrown inside the description code only; the
// public entry points catch it and hand back its text.
#include <stdexcept>
#include <string>

namespace Tools {

class DescriptionErrorC : public std::runtime_error {
public:
  DescriptionErrorC(const std::string& path, const std::string& message)
      : std::runtime_error((path.empty() ? std::string("(top level)") : path) + ": " + message),
        path_(path),
        message_(message) {}

  const std::string& get_path() const { return path_; }
  const std::string& get_message() const { return message_; }

private:
  std::string path_;
  std::string message_;
};

}  // namespace Tools
