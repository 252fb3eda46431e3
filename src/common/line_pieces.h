#pragma once
// The lines of a text file parsed side by side and then used in line order.
//
// A reader whose lines can be parsed without the state the earlier lines
// build (words, numbers, lookups in finished tables) parses them here on
// several threads and builds its result from the records on the calling
// thread, line by line: the same result, warnings and first fault as a
// line-by-line read.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/threads.h"

namespace linepieces {

constexpr std::size_t kPieceBytes = std::size_t{1} << 16;  // bytes of lines parsed by one call
constexpr std::size_t kBlockPieces = 64;                   // pieces parsed side by side, then built

// Lines are the text split at '\n' (a last line without one counts), one
// trailing '\r' cut off when cutReturn is true, numbered from 1. parse(line, rec) fills a
// default-made Rec and returns whether the line gives one; it is called for
// every line on up to `threads` threads, for runs of lines of about
// pieceBytes bytes at a time (only reading shared state). build(rec, lineNo)
// is then called on the calling thread for every record in line order, a
// block of kBlockPieces runs at a time, and may throw to stop the read.
// No work between a block's parse and its build.
struct NoPrepare {
  template <class Recs>
  void operator()(Recs&) const {}
};

// The same; prepare(recs), when given, is called on the calling thread for
// every block between its parse and its build, with the block's records in
// line order (a std::vector<Rec*>), which it may change.
template <class Rec, class Parse, class Build, class Prepare = NoPrepare>
void ParseThenBuild(const std::string& text, bool cutReturn, int threads, std::size_t pieceBytes, Parse parse,
                    Build build, Prepare prepare = Prepare()) {
  pieceBytes = std::max<std::size_t>(1, pieceBytes);
  struct Piece {
    std::size_t begin = 0, end = 0;  // end just after a '\n' or at the text's end
    int lines = 0;
    std::vector<std::pair<int, Rec>> recs;  // line within the piece (from 1), record
  };
  std::vector<Piece> pieces(kBlockPieces);
  const char* const data = text.data();
  std::size_t next = 0;  // start of the next piece
  int base = 0;          // lines before the block being built
  while (next < text.size()) {
    std::size_t n = 0;
    for (; n < kBlockPieces && next < text.size(); ++n) {
      std::size_t end = text.size();
      if (text.size() - next > pieceBytes) {
        const void* nl = std::memchr(data + next + pieceBytes - 1, '\n', text.size() - next - pieceBytes + 1);
        if (nl) end = static_cast<std::size_t>(static_cast<const char*>(nl) - data) + 1;
      }
      pieces[n].begin = next;
      pieces[n].end = end;
      next = end;
    }
    ParallelFor(static_cast<int>(n), std::max(1, threads), [&](int i, int) {
      Piece& piece = pieces[i];
      piece.recs.clear();
      piece.lines = 0;
      const std::string_view range(data + piece.begin, piece.end - piece.begin);
      std::size_t p = 0;
      while (p < range.size()) {
        const std::size_t nl = range.find('\n', p);
        const std::size_t stop = nl == std::string_view::npos ? range.size() : nl;
        std::string_view line = range.substr(p, stop - p);
        p = nl == std::string_view::npos ? range.size() : nl + 1;
        ++piece.lines;
        if (cutReturn && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        piece.recs.emplace_back(piece.lines, Rec{});
        if (!parse(line, piece.recs.back().second)) piece.recs.pop_back();
      }
    });
    if constexpr (!std::is_same_v<Prepare, NoPrepare>) {
      std::vector<Rec*> recs;
      for (std::size_t i = 0; i < n; ++i)
        for (std::pair<int, Rec>& r : pieces[i].recs) recs.push_back(&r.second);
      prepare(recs);
    }
    for (std::size_t i = 0; i < n; ++i) {
      for (std::pair<int, Rec>& r : pieces[i].recs) build(r.second, base + r.first);
      base += pieces[i].lines;
    }
  }
}

}  // namespace linepieces
