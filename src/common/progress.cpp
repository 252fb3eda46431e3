/*
 * Redraws one terminal line in place by starting it with a carriage return. Step limits the
 * redraws by time, and the destructor completes the line.
 */
#include "common/progress.h"

#include <cstdio>
#include <unistd.h>

CProgress::CProgress(std::string what, long total)
    : m_sWhat(std::move(what)), m_iTotal(total), m_bShow(isatty(STDERR_FILENO) == 1),
      m_Last(std::chrono::steady_clock::now()) {}

CProgress::~CProgress() {
  if (!m_bShow || !m_bDrawn) return;
  Draw(m_iTotal);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void CProgress::Step(long done) {
  if (!m_bShow) return;
  const auto now = std::chrono::steady_clock::now();
  // At least 200 ms pass between draws, except that reaching the total draws at once.
  if (now - m_Last < std::chrono::milliseconds(200) && done < m_iTotal) return;
  m_Last = now;
  Draw(done);
}

void CProgress::Draw(long done) {
  // A total of 0 counts as 100%, avoiding a division by zero.
  const double pct = m_iTotal > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(m_iTotal) : 100.0;
  std::fprintf(stderr, "\r%s: %ld / %ld (%.0f%%)", m_sWhat.c_str(), done, m_iTotal, pct);
  std::fflush(stderr);
  m_bDrawn = true;
}
