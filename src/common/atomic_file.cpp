/*
 * Writes go to the temporary file until Commit renames it; a flag set only after the rename tells
 * the destructor whether to delete it.
 */
#include "common/atomic_file.h"

#include <cstdio>
#include <utility>

#include "common/error.h"

CAtomicFile::CAtomicFile(std::string path, std::ios::openmode mode)
    : m_sPath(std::move(path)), m_sTemp(m_sPath + ".partial"), m_Out(m_sTemp, mode) {
  if (!m_Out) throw CError("can't write " + m_sPath, 1, ErrStream::Err, m_sPath);
}

CAtomicFile::~CAtomicFile() {
  if (m_bDone) return;
  m_Out.close();
  std::remove(m_sTemp.c_str());
}

void CAtomicFile::Commit() {
  // Closing flushes the buffered data, so a late write failure shows in the stream state tested
  // next, before the rename.
  m_Out.close();
  if (!m_Out) throw CError("can't write " + m_sPath + " (write failed)", 1, ErrStream::Err, m_sPath);
  if (std::rename(m_sTemp.c_str(), m_sPath.c_str()) != 0)
    throw CError("can't write " + m_sPath + " (renaming " + m_sTemp + " failed)", 1, ErrStream::Err, m_sPath);
  m_bDone = true;
}
