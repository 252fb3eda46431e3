/*
 * Resolves the program's relative input paths for messages and checks that inputs exist.
 * EnterWorkDir changes the current directory of the whole process, and the functions below resolve
 * against that directory at the moment they are called, so it has to run before them. A missing
 * input ends in a CError whose text joins the resolved path to a hint on how to create it.
 */
#include "design/workdir.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "common/error.h"
#include "common/globals.h"

namespace fs = std::filesystem;

const char* const kWorkDirHint =
    "corvane runs in a working directory holding LIB/, DATA/<ckt>/ and NORMTBL/ (examples/ in the "
    "source tree is one): start it there or pass --workdir DIR";

const char* const kNormTableHint =
    "corvane-normtbl NORMTBL writes both tables (tools/prepare-circuit adds them to a working directory)";

void EnterWorkDir(const std::string& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  fs::current_path(dir, ec);
  if (ec) throw CError("corvane: --workdir: can't enter " + FullPath(dir) + ": " + ec.message(), 1, ErrStream::Err);
}

std::string FullPath(const std::string& path) {
  std::error_code ec;
  const fs::path full = fs::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

std::string WithFullPaths(std::string msg) {
  std::error_code ec;
  const std::string cwd = fs::current_path(ec).string();
  if (ec) return msg;
  for (const std::string* prefix : {&LibPath, &CktPath, &NormPath}) {
    // Only a prefix that begins with "./" can be expanded, because the replacement below drops
    // exactly its leading dot.
    if (prefix->size() < 2 || prefix->compare(0, 2, "./") != 0) continue;
    for (std::size_t at = msg.find(*prefix); at != std::string::npos; at = msg.find(*prefix, at)) {
      if (at > 0 && (msg[at - 1] == '.' || msg[at - 1] == '/')) {  // part of "../" or of a longer path
        at += prefix->size();
        continue;
      }
      // In /w, the prefix "./DATA/" turns "./DATA/c1" into "/w/DATA/c1". The search then resumes
      // behind the inserted text, so the directory name itself is never rescanned.
      const std::string full = cwd + prefix->substr(1);
      msg.replace(at, prefix->size(), full);
      at += full.size();
    }
  }
  return msg;
}

void RequireInput(const std::string& path, const std::string& what, const std::string& hint) {
  std::error_code ec;
  if (fs::exists(path, ec)) return;
  throw CError("can't find " + what + " " + FullPath(path) + "; " + hint, 1, ErrStream::Err, path);
}

std::string CircuitHint(const std::string& ckt) {
  std::string hint = "tools/prepare-circuit <source> " + ckt + " <working dir> makes DATA/" + ckt + "/";
  std::error_code ec;
  std::vector<std::string> names;
  // If CktPath can't be opened, ec is set, the loop body never runs and the empty list selects the
  // working directory hint.
  for (fs::directory_iterator it(CktPath, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec)) names.push_back(it->path().filename().string());
  if (names.empty()) return hint + "; " + kWorkDirHint;
  // Directory iteration has no defined order; sorting keeps the message the same from run to run.
  std::sort(names.begin(), names.end());
  hint += "; circuits here:";
  for (const std::string& n : names) hint += " " + n;
  return hint;
}

std::string LayoutHint(const std::string& ckt) {
  return "tools/prepare-circuit --skip-map " + ckt + " <working dir> places and routes the netlist in DATA/" + ckt +
         "/";
}
