#pragma once
// Wall-clock time of the phases of a run, printed on standard error when the
// environment variable CORVANE_PHASES is set (a measuring aid for the
// benchmarks; nothing reads it otherwise). Each line gives the phase's time
// and when it ended, counted from the first timer of the process, and the
// process's resident memory then (MB, where /proc/self/statm tells it).
#include <chrono>
#include <cstdio>
#include <cstdlib>

class CPhaseTimer {
 public:
  using Clock = std::chrono::steady_clock;
  explicit CPhaseTimer(const char* name) : m_Name(name), m_Start(Clock::now()) { ProcessStart(); }
  ~CPhaseTimer() { Stop(); }
  CPhaseTimer(const CPhaseTimer&) = delete;
  CPhaseTimer& operator=(const CPhaseTimer&) = delete;

  // Ends the present phase (printing it) and starts the named one.
  void Next(const char* name) {
    Stop();
    m_Name = name;
    m_Start = Clock::now();
  }
  // Ends the present phase; nothing is printed afterwards until Next.
  void Stop() {
    if (m_Name && Enabled()) {
      const Clock::time_point now = Clock::now();
      std::fprintf(stderr, "phase %-24s %9.3f s (ends at %.3f s, resident %.1f MB)\n", m_Name,
                   std::chrono::duration<double>(now - m_Start).count(),
                   std::chrono::duration<double>(now - ProcessStart()).count(), ResidentMB());
    }
    m_Name = nullptr;
  }

  static bool Enabled() {
    static const bool on = std::getenv("CORVANE_PHASES") != nullptr;
    return on;
  }

 private:
  static double ResidentMB() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0.0;
    unsigned long size = 0, resident = 0;
    const int got = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    return got == 2 ? static_cast<double>(resident) * 4096.0 / 1048576.0 : 0.0;
  }
  static Clock::time_point ProcessStart() {
    static const Clock::time_point t = Clock::now();
    return t;
  }
  const char* m_Name;
  Clock::time_point m_Start;
};
