#pragma once
// Counters of the work done on coefficient rows, for a benchmark build: with the
// CMake option CORVANE_ROW_COUNTERS (compile definition of the same name), every
// kernel of the forms that loops over rows adds, per call, the floating-point
// operations it does on row entries, the length of its serial reduction (the
// additions of a sum taken in one fixed order, which follow each other and so cost
// an addition's latency each), and the bytes of row entries it reads and writes.
// Counts are of the data a kernel touches, whether it comes from a cache or from
// memory. Each thread adds to counters of its own (no shared write on the counted
// path); Print sums them. Without the option the macros below expand to nothing and
// the kernels compile as if they were not there.
#include <cstddef>
#include <cstdio>

namespace rowcount {

enum class Kernel : int {
  SumForm,           // rows of x + y
  SubForm,           // rows of x - y
  CopyRow,           // a row copied whole inside a sum or a difference
  CopyFrom,          // a form copied (copy construction and assignment)
  AddCoefPC,         // row += coef * src, zero-filled first when empty
  ProbAddData,       // this += prob * data over every row
  ProjectGrid,       // per-cell derivatives onto the cells' principal components
  CalSigma,          // sum of squares of one form
  StoreSigmas,       // sums of squares of several forms side by side
  CalCorr2v,         // dot product of two forms
  StatMax2vBlend,    // tightness-weighted blend with its sum of squares
  StatMax2vRescale,  // blended rows times Clark's sigma over theirs
  Scale,             // operator*=
  ScaleRows,         // input-slope parts: rows of a copy times a factor
  SumScaled,         // rows of x + g y (a sum with input-slope parts scaled on the way)
  ProjectSumRows,    // a projection plus y (or g y) in one pass
  Count
};

// Part of the run the counts are booked to; set on the calling thread between
// parallel loops.
enum class Section : int { Other, Propagation, PowerSums, Count };

#ifdef CORVANE_ROW_COUNTERS
// Books one call of kernel k.
void Call(Kernel k);
// Books work of kernel k: flops on row entries, serial reduction steps, bytes
// read and bytes written.
void Add(Kernel k, std::size_t flops, std::size_t chain, std::size_t bytesRead,
         std::size_t bytesWritten);
void SetSection(Section s);
// While it lives, the work this thread books for kernel `from` goes to kernel `to`
// (a kernel that does its work through another: the projection through
// AddCoefPC); the calls of `from` are then not counted.
class As {
 public:
  As(Kernel from, Kernel to);
  ~As();
  As(const As&) = delete;
  As& operator=(const As&) = delete;

 private:
  Kernel m_From, m_To;
};
// Prints, per kernel and in total, the counts of the propagation and power sums
// and their figures per gate.
void Print(std::FILE* out, std::size_t gates);
#endif

}  // namespace rowcount

#ifdef CORVANE_ROW_COUNTERS
#define CORVANE_ROWCOUNT(kernel, flops, chain, bytesRead, bytesWritten)                      \
  ::rowcount::Add(::rowcount::Kernel::kernel, static_cast<std::size_t>(flops),               \
                  static_cast<std::size_t>(chain), static_cast<std::size_t>(bytesRead),      \
                  static_cast<std::size_t>(bytesWritten))
#define CORVANE_ROWCOUNT_CALL(kernel) ::rowcount::Call(::rowcount::Kernel::kernel)
#define CORVANE_ROWCOUNT_AS(from, to) \
  ::rowcount::As rowcountAs_(::rowcount::Kernel::from, ::rowcount::Kernel::to)
#define CORVANE_ROWCOUNT_SECTION(section) ::rowcount::SetSection(::rowcount::Section::section)
#define CORVANE_ROWCOUNT_PRINT(out, gates) ::rowcount::Print(out, gates)
#else
#define CORVANE_ROWCOUNT(kernel, flops, chain, bytesRead, bytesWritten) ((void)0)
#define CORVANE_ROWCOUNT_CALL(kernel) ((void)0)
#define CORVANE_ROWCOUNT_AS(from, to) ((void)0)
#define CORVANE_ROWCOUNT_SECTION(section) ((void)0)
#define CORVANE_ROWCOUNT_PRINT(out, gates) ((void)0)
#endif
