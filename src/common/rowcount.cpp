/*
 * Compiled only with the counters switched on. Call and Add book work into a block owned by the
 * calling thread, under the current section and kernel, so counting takes no lock after a thread's
 * first use. Print adds up the blocks of all threads, so no thread may still be counting while it
 * runs.
 */
#include "common/rowcount.h"

#ifdef CORVANE_ROW_COUNTERS

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace rowcount {
namespace {

constexpr int kKernels = static_cast<int>(Kernel::Count);
constexpr int kSections = static_cast<int>(Section::Count);

// Indexed by Kernel: a new enumerator needs its name at the same position, or the lines of the
// report are mislabelled.
const char* const kKernelNames[kKernels] = {
    "SumForm",     "SubForm",    "CopyRow",       "CopyFrom",  "AddCoefPC",
    "ProbAddData", "ProjectGrid", "CalSigma",     "StoreSigmas", "CalCorr2v",
    "StatMax2v blend", "StatMax2v rescale", "operator*=", "ScaleRows", "SumScaled",
    "ProjectSumRows"};
const char* const kSectionNames[kSections] = {"other", "propagation", "power sums"};

struct Tally {
  std::size_t calls = 0, flops = 0, chain = 0, read = 0, written = 0;
  Tally& operator+=(const Tally& o) {
    calls += o.calls;
    flops += o.flops;
    chain += o.chain;
    read += o.read;
    written += o.written;
    return *this;
  }
};

// One thread's counters. Blocks belong to the registry, so that they outlive
// their threads; a thread reaches its own through t_block.
struct Block {
  Tally t[kSections][kKernels];
};

std::mutex g_mutex;
std::vector<std::unique_ptr<Block>>& Blocks() {
  static std::vector<std::unique_ptr<Block>> blocks;
  return blocks;
}
// Shared by all threads, unlike the redirection below, which holds for one thread.
std::atomic<int> g_section{0};
thread_local Block* t_block = nullptr;
// Redirection of As on this thread: work of t_from is booked to t_to.
thread_local Kernel t_from = Kernel::Count, t_to = Kernel::Count;

// The lock guards the growth of the list. Each block is a separate allocation, so the pointer a
// thread keeps stays valid when the list moves.
Block* Register() {
  std::lock_guard<std::mutex> lock(g_mutex);
  Blocks().push_back(std::make_unique<Block>());
  return Blocks().back().get();
}

void PrintLine(std::FILE* out, const char* name, const Tally& t, double gates) {
  std::fprintf(out, "rows %-18s %12zu %9.1f %14.4g %12.0f %12.0f %12.0f %12.0f %10.0f\n", name, t.calls,
               t.calls / gates, static_cast<double>(t.flops), t.flops / gates, t.read / gates,
               t.written / gates, (t.read + t.written) / gates, t.chain / gates);
}

Tally& Mine(Kernel k) {
  if (!t_block) t_block = Register();
  // Without a redirection t_from is Count, which no real kernel equals. Only one step is followed:
  // t_to is not looked up again.
  if (k == t_from) k = t_to;
  return t_block->t[g_section.load(std::memory_order_relaxed)][static_cast<int>(k)];
}

}  // namespace

void Call(Kernel k) {
  // With AddCoefPC redirected to ProjectGrid, an Add of 100 flops for AddCoefPC raises
  // ProjectGrid's flops by 100, while a Call for AddCoefPC counts nothing.
  if (k != t_from) ++Mine(k).calls;
}

// Saves the redirection in force so that the destructor can restore it; nested objects must
// therefore end in reverse order, as scopes do.
As::As(Kernel from, Kernel to) : m_From(t_from), m_To(t_to) {
  t_from = from;
  t_to = to;
}

As::~As() {
  t_from = m_From;
  t_to = m_To;
}

void Add(Kernel k, std::size_t flops, std::size_t chain, std::size_t bytesRead, std::size_t bytesWritten) {
  Tally& t = Mine(k);
  t.flops += flops;
  t.chain += chain;
  t.read += bytesRead;
  t.written += bytesWritten;
}

void SetSection(Section s) { g_section.store(static_cast<int>(s), std::memory_order_relaxed); }

void Print(std::FILE* out, std::size_t gates) {
  Tally sum[kSections][kKernels];
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& b : Blocks())
      for (int s = 0; s < kSections; ++s)
        for (int k = 0; k < kKernels; ++k) sum[s][k] += b->t[s][k];
  }
  // Zero gates divide by 1, so the per-gate columns then show plain totals.
  const double g = gates > 0 ? static_cast<double>(gates) : 1.0;
  std::fprintf(out, "row counters over %zu gates (per gate but calls and flops; bytes of row entries touched)\n",
               gates);
  std::fprintf(out, "rows %-18s %12s %9s %14s %12s %12s %12s %12s %10s\n", "kernel", "calls", "calls/g", "flops",
               "flops/g", "read B/g", "written B/g", "bytes/g", "serial/g");
  Tally pass;
  for (int s = 0; s < kSections; ++s) {
    Tally section;
    for (int k = 0; k < kKernels; ++k) section += sum[s][k];
    if (section.calls == 0) continue;
    std::fprintf(out, "rows [%s]\n", kSectionNames[s]);
    for (int k = 0; k < kKernels; ++k)
      if (sum[s][k].calls > 0) PrintLine(out, kKernelNames[k], sum[s][k], g);
    PrintLine(out, "total", section, g);
    // Work booked under "other" has its own block of lines but stays out of the pass total.
    if (s == static_cast<int>(Section::Propagation) || s == static_cast<int>(Section::PowerSums)) pass += section;
  }
  PrintLine(out, "pass total", pass, g);
}

}  // namespace rowcount

#endif
