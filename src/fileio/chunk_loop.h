#pragma once
// The walk every chunk loader makes over the chunks of the chunk it is in.
//
// for_each_chunk(load, visit) opens the chunks that follow, one at a time in
// stored order, and calls visit(id, version) with each one open. visit reads
// what it wants of the chunk and returns an IO code; the chunk is then
// closed, which skips whatever visit left unread.
//
// Result:
//  - a visit result other than IO_OK and IO_END stops the walk and is
//    returned: that chunk is still closed, no chunk after it is opened;
//  - otherwise what ended the walk: open_chunk's answer when no further chunk
//    opens (IO_END at the end of the enclosing chunk or of the data, IO_EOF
//    when no header can start, the reader's sticky error such as
//    IO_READ_ERROR for damaged framing), or close_chunk's when that fails
//    (only when the reader has already failed or ended, or a visit closed
//    more chunks than it opened).
//  IO_OK is never returned: what the natural end (IO_END) means is the
//  caller's to decide, and most loaders answer IO_OK for it.
//
// visit returning IO_END does not stop the walk: nested loaders hand that
// back for a walk that simply reached its end.
//
// for_each_chunk(load, visit, after_close) also calls after_close() right
// after each close_chunk, whatever visit returned, for work that needs the
// reader past the chunk (its position, what is left of the parent). A result
// other than IO_OK stops the walk and is returned, unless visit or
// close_chunk failed as well: theirs comes first.
//
// Cost: one open_chunk and one close_chunk per chunk, nothing else. visit
// and after_close are called directly (a template, no std::function), so
// the walk itself never allocates; the reader's chunk stack grows with the
// nesting depth as it does without the walk.
#include <cstdint>
#include <type_traits>
#include <utility>

#include "fileio/io_result.h"
#include "fileio/load.h"

namespace FileIO {

template <typename Visit, typename AfterClose>
int for_each_chunk(LoadC& load, Visit&& visit, AfterClose&& after_close) {
  static_assert(std::is_convertible_v<std::invoke_result_t<Visit&, std::uint32_t, std::uint32_t>, int>,
                "visit(id, version) returns an IO code");
  static_assert(std::is_convertible_v<std::invoke_result_t<AfterClose&>, int>, "after_close() returns an IO code");
  int result = load.open_chunk();
  while (result == IO_OK) {
    const int visited = visit(load.get_chunk_id(), load.get_chunk_version());
    const int closed = load.close_chunk();
    const int after = after_close();
    if (visited != IO_OK && visited != IO_END) return visited;
    if (closed != IO_OK) return closed;
    if (after != IO_OK) return after;
    result = load.open_chunk();
  }
  return result;
}

template <typename Visit>
int for_each_chunk(LoadC& load, Visit&& visit) {
  return for_each_chunk(load, std::forward<Visit>(visit), [] { return static_cast<int>(IO_OK); });
}

}  // namespace FileIO
