/*
 * Adds the decoded-data budget option to one subcommand and parses its text as soon as CLI11 meets
 * it.
 */
#include "tools/commands/memory_budget_option.h"

#include <string>

#include <CLI/CLI.hpp>

#include "fileio/decode_budget.h"

namespace Tools {

void add_memory_budget_option(CLI::App* command) {
  command->add_option_function<std::string>(
      FileIO::DecodeBudgetC::OPTION,
      [](const std::string& text) {
        std::string error;
        // ValidationError is a CLI11 parse error, so main prints this message and exits with
        // status 2.
        if (!FileIO::DecodeBudgetC::set_override_text(text, error)) throw CLI::ValidationError(error);
      },
      "Memory the document's decoded pictures and data may take, such as 2G or 512M (also "
      "KELVANTO_MEMORY_BUDGET); by default up to half the memory, 8 GiB at most");
}

}  // namespace Tools
