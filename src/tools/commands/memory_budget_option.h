#pragma once
// `--memory-budget SIZE` for every command that loads documents: how much
// decoded data (pictures, decompressed blocks) a document may take
// (FileIO::DecodeBudgetC). A size that does not read is bad usage (exit 2).
namespace CLI {
class App;
}

namespace Tools {

void add_memory_budget_option(CLI::App* command);

}  // namespace Tools
