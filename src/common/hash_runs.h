#pragma once
// The entries of an unordered map in runs of consecutive buckets, for loops
// over them side by side (in no order of the keys).
#include <algorithm>
#include <cstddef>

namespace hashruns {

constexpr std::size_t kBuckets = 4096;  // buckets of one run

template <class Map>
int Runs(const Map& map) {
  return static_cast<int>((map.bucket_count() + kBuckets - 1) / kBuckets);
}

// f(value) for every entry of run `run`, in bucket order.
template <class Map, class F>
void ForEachInRun(const Map& map, int run, F f) {
  const std::size_t end = std::min(map.bucket_count(), (static_cast<std::size_t>(run) + 1) * kBuckets);
  for (std::size_t b = static_cast<std::size_t>(run) * kBuckets; b < end; ++b)
    for (auto it = map.begin(b); it != map.end(b); ++it) f(it->second);
}

// Entries of run `run`.
template <class Map>
std::size_t CountInRun(const Map& map, int run) {
  const std::size_t end = std::min(map.bucket_count(), (static_cast<std::size_t>(run) + 1) * kBuckets);
  std::size_t n = 0;
  for (std::size_t b = static_cast<std::size_t>(run) * kBuckets; b < end; ++b) n += map.bucket_size(b);
  return n;
}

}  // namespace hashruns
