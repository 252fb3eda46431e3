#pragma once
// Progress of a long run on standard error, shown only when standard error is a
// terminal (nothing is written otherwise, so logs and pipes stay clean). Standard
// output is never touched.
#include <chrono>
#include <string>

class CProgress {
 public:
  // what: a short label ("-mc samples"); total: the number of steps of the run.
  CProgress(std::string what, long total);
  ~CProgress();
  CProgress(const CProgress&) = delete;
  CProgress& operator=(const CProgress&) = delete;

  // done steps of total are finished; redraws at most a few times a second.
  void Step(long done);

 private:
  void Draw(long done);

  std::string m_sWhat;
  long m_iTotal;
  bool m_bShow;
  bool m_bDrawn = false;
  std::chrono::steady_clock::time_point m_Last;
};
