#pragma once
// Small helpers shared by the foundation tests: scratch folders, whole-file
// reads and writes, and running the real corvane executable.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testutil {

namespace fs = std::filesystem;

// A fresh folder under the build tree, removed again on destruction.
class TempDir {
 public:
  explicit TempDir(const std::string& tag) {
    static int counter = 0;
    m_path = fs::path(CORVANE_BINARY_DIR) / "tmp" /
             (tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(m_path);
    fs::create_directories(m_path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  const fs::path& path() const { return m_path; }
  std::string operator/(const std::string& rel) const { return (m_path / rel).string(); }

 private:
  fs::path m_path;
};

inline void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream os(path, std::ios::binary);
  os << text;
}

// Writes text to name in a scratch folder of this test process (removed when it
// ends) and returns the path. ctest runs every test in a process of its own, so
// two tests never share the folder.
inline std::string WriteScratch(const std::string& name, const std::string& text) {
  static const TempDir dir("scratch");
  const std::string path = dir / name;
  WriteFile(path, text);
  return path;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::string SourcePath(const std::string& rel) { return std::string(CORVANE_SOURCE_DIR) + "/" + rel; }

// A working folder with the shipped cell library and the named example circuits.
inline void CopyExample(const TempDir& dir, const std::string& ckt) {
  fs::create_directories(dir.path() / "LIB");
  fs::copy_file(SourcePath("examples/LIB/finfet22.lib"), dir.path() / "LIB/finfet22.lib",
                fs::copy_options::overwrite_existing);
  fs::create_directories(dir.path() / "DATA" / ckt);
  for (const char* ext : {".bench", ".bench.gates"})
    fs::copy_file(SourcePath("examples/DATA/" + ckt + "/" + ckt + ext), dir.path() / "DATA" / ckt / (ckt + ext),
                  fs::copy_options::overwrite_existing);
}

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs corvane with the given argument text inside dir; captures both streams.
inline RunResult RunCorvane(const TempDir& dir, const std::string& args) {
  const std::string out = dir / ".stdout", err = dir / ".stderr";
  const std::string cmd = "cd '" + dir.path().string() + "' && '" + std::string(CORVANE_EXE) + "' " + args +
                          " >'" + out + "' 2>'" + err + "' </dev/null";
  const int raw = std::system(cmd.c_str());
  RunResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}

}  // namespace testutil
