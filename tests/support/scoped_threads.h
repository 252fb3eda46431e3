#pragma once
// CORVANE_THREADS set to a value for the life of the object (the previous
// value, or its absence, restored after).
#include <cstdlib>
#include <optional>
#include <string>

namespace testutil {

class ScopedThreads {
 public:
  explicit ScopedThreads(const char* value) {
    if (const char* v = std::getenv("CORVANE_THREADS")) m_saved = v;
    setenv("CORVANE_THREADS", value, 1);
  }
  ~ScopedThreads() {
    if (m_saved)
      setenv("CORVANE_THREADS", m_saved->c_str(), 1);
    else
      unsetenv("CORVANE_THREADS");
  }
  ScopedThreads(const ScopedThreads&) = delete;
  ScopedThreads& operator=(const ScopedThreads&) = delete;

 private:
  std::optional<std::string> m_saved;
};

}  // namespace testutil
