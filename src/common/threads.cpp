#include "common/threads.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "common/error.h"

int WorkerThreads() {
  const char* env = std::getenv("CORVANE_THREADS");
  if (env && *env) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(env, &end, 10);
    if (*end != '\0' || errno == ERANGE || v < 1 || v > 4096)
      throw CError(std::string("environment variable CORVANE_THREADS: expected a whole number of threads "
                               "from 1 to 4096, found \"") + env + "\"",
                   2);
    return static_cast<int>(v);
  }
  const unsigned hw = std::thread::hardware_concurrency();
  return hw > 0 ? static_cast<int>(hw) : 1;
}
