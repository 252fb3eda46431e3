// Coefficient-row storage: rows do not overlap, released storage serves the
// next row of its size, and threads can make and release rows side by side.
#include "common/rowstore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(RowStore, RowsOfEverySizeHoldTheirOwnValues) {
  std::vector<CoefRow> rows;
  // Each size gets three rows filled with n, n + 1 and n + 2, so neighbours of one size differ;
  // even 2^20 + 2 is exact in a float.
  for (size_t n : {1u, 3u, 16u, 17u, 255u, 256u, 1000u, 70000u, 1u << 20})
    for (int copy = 0; copy < 3; ++copy) rows.emplace_back(n, static_cast<float>(n + copy));
  // Read back only once all rows exist, so a later row written over part of an earlier one shows
  // as a value unlike its front.
  for (size_t r = 0; r < rows.size(); ++r)
    for (float v : rows[r]) ASSERT_EQ(v, rows[r].front()) << "row " << r;
  std::set<const float*> starts;
  for (const CoefRow& row : rows) starts.insert(row.data());
  EXPECT_EQ(starts.size(), rows.size());
}

TEST(RowStore, ReleasedStorageIsReusedForTheSameSize) {
  std::vector<const float*> first;
  {
    // Eight rows live at once have eight different addresses; all are released at the end of the
    // block.
    std::vector<CoefRow> rows(8, CoefRow(300, 1.0f));
    for (const CoefRow& row : rows) first.push_back(row.data());
  }
  CoefRow again(300, 2.0f);
  bool reused = false;
  // A match with any of the eight is enough, as the test does not fix the order in which released
  // storage is handed out. The old pointers are compared, never read.
  for (const float* p : first) reused = reused || p == again.data();
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_TRUE(reused);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(again.data()) % 64, 0u);
#endif
  for (float v : again) EXPECT_EQ(v, 2.0f);
}

TEST(RowStore, ThreadsMakeAndReleaseRowsSideBySide) {
  constexpr int kThreads = 4, kRounds = 200;
  std::vector<std::vector<CoefRow>> kept(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &kept] {
      for (int i = 0; i < kRounds; ++i) {
        // Lengths cycle through 64, 65 and 66, and the fill is the thread's number, so storage
        // given to two threads at once would show a foreign value.
        CoefRow row(64 + static_cast<size_t>(i % 3), static_cast<float>(t));
        // Each thread appends only to its own kept[t], which therefore needs no lock.
        if (i % 2 == 0) kept[t].push_back(std::move(row));  // the others are released at once
      }
    });
  // The rows are read after their makers have ended, so their storage must outlive those threads.
  for (std::thread& th : threads) th.join();
  std::set<const float*> starts;
  for (int t = 0; t < kThreads; ++t)
    for (const CoefRow& row : kept[t]) {
      starts.insert(row.data());
      for (float v : row) ASSERT_EQ(v, static_cast<float>(t));
    }
  // Even rounds keep their row: 4 * 200 / 2 = 400 distinct addresses.
  EXPECT_EQ(starts.size(), static_cast<size_t>(kThreads * kRounds / 2));
}

struct Pin : FromRowStore {
  // 13 doubles take 104 bytes, not a multiple of 64, so the alignment checked below does not
  // follow from the size.
  double value[13] = {};
};

TEST(RowStore, ObjectsTakeTheirStorageFromTheStoreAndGiveItBack) {
  auto a = std::make_unique<Pin>();
  // Marks the last element, so that the zero expected of the second object shows reused storage is
  // initialised again.
  a->value[12] = 4.0;
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.get()) % 64, 0u);
#endif
  const Pin* where = a.get();
  a.reset();
  auto b = std::make_unique<Pin>();
  EXPECT_EQ(b->value[12], 0.0);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(b.get(), where);  // the released storage serves the next object of the size
#else
  (void)where;
#endif
}

}  // namespace
