#pragma once
// A result file written under a temporary name ("<path>.partial") and renamed
// to its own name only when it is complete, so that a file that exists under
// its name is whole: a run that fails, is killed or runs out of space leaves at
// most the ".partial" file, which a later run overwrites.
#include <fstream>
#include <string>

class CAtomicFile {
 public:
  // Opens "<path>.partial" for writing. Throws CError naming path when it cannot.
  explicit CAtomicFile(std::string path, std::ios::openmode mode = std::ios::out | std::ios::trunc);
  // Removes the temporary file when Commit was not reached.
  ~CAtomicFile();
  CAtomicFile(const CAtomicFile&) = delete;
  CAtomicFile& operator=(const CAtomicFile&) = delete;

  std::ofstream& Stream() { return m_Out; }
  const std::string& Path() const { return m_sPath; }
  // Closes the file and renames it to its name. Throws CError naming the path
  // when a write failed or the rename does.
  void Commit();

 private:
  std::string m_sPath;
  std::string m_sTemp;
  std::ofstream m_Out;
  bool m_bDone = false;
};
