#pragma once
// Sorting on the worker threads: runs sorted side by side, then merged pairwise
// side by side. With a strict total order (no two elements equivalent) the
// result is the one std::sort gives, whatever the thread count.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "common/threads.h"

template <class T, class Less>
void ParallelSort(std::vector<T>& v, Less less, int threads) {
  const std::size_t n = v.size();
  constexpr std::size_t kLeast = 1 << 14;  // elements below which one thread sorts
  std::size_t runs = 1;
  while (runs < static_cast<std::size_t>(std::max(1, threads)) && n / (2 * runs) >= kLeast) runs *= 2;
  if (runs == 1) {
    std::sort(v.begin(), v.end(), less);
    return;
  }
  auto bound = [n, runs](std::size_t r) { return n * r / runs; };
  ParallelFor(static_cast<int>(runs), threads, [&](int r, int) {
    std::sort(v.begin() + static_cast<std::ptrdiff_t>(bound(r)), v.begin() + static_cast<std::ptrdiff_t>(bound(r + 1)),
              less);
  });
  std::vector<T> buffer(n);
  std::vector<T>* from = &v;
  std::vector<T>* to = &buffer;
  for (std::size_t width = 1; width < runs; width *= 2) {
    const int pairs = static_cast<int>(runs / (2 * width));
    ParallelFor(pairs, threads, [&](int p, int) {
      const auto begin = from->begin() + static_cast<std::ptrdiff_t>(bound(2 * width * p));
      const auto mid = from->begin() + static_cast<std::ptrdiff_t>(bound(2 * width * p + width));
      const auto end = from->begin() + static_cast<std::ptrdiff_t>(bound(2 * width * (p + 1)));
      std::merge(std::make_move_iterator(begin), std::make_move_iterator(mid), std::make_move_iterator(mid),
                 std::make_move_iterator(end), to->begin() + (begin - from->begin()), less);
    });
    std::swap(from, to);
  }
  if (from != &v) v = std::move(*from);
}
