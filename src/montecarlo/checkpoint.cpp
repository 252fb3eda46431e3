/*
 * Keeps finished Monte Carlo samples in a text file and loads them back, so that RunMonte can go
 * on after the last one. On resume, Read fills m_Records, Open empties the file and writes the
 * header and those records again, and Append then adds each new round. Read has to come before
 * Open, which would otherwise wipe the samples it is meant to load.
 */
#include "montecarlo/checkpoint.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "common/error.h"
#include "common/text_file.h"

namespace {

const char* const kMagic = "corvane checkpoint 1";

// A float written as a hexadecimal float, read back exactly.
std::string Hex(float v) {
  char buf[48];
  // Widening float to double is exact and %a prints every bit, so strtof gets the same float back:
  // 0.5f is typically written as 0x1p-1.
  std::snprintf(buf, sizeof buf, "%a", static_cast<double>(v));
  return buf;
}

}  // namespace

CMonteCheckpoint::CMonteCheckpoint(std::string path, std::string signature)
    : m_sPath(std::move(path)), m_sSignature(std::move(signature)) {}

void CMonteCheckpoint::Read(long samples, long* seed) {
  if (m_sPath.empty()) return;
  std::ifstream in(m_sPath);
  if (!in)
    throw CError("can't resume: no checkpoint " + m_sPath + " (expected the file a run with --checkpoint wrote)",
                 1, ErrStream::Err, m_sPath);
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& what) {
    CheckReadThrough(in, m_sPath, "a Monte Carlo checkpoint");
    throw CError(FormatLoc(m_sPath, lineNo, what), 1, ErrStream::Err, m_sPath);
  };
  ++lineNo;
  if (!std::getline(in, line) || line != kMagic) fail("expected \"" + std::string(kMagic) + "\"");
  ++lineNo;
  if (!std::getline(in, line) || line != "run " + m_sSignature)
    fail("the checkpoint is of another run (\"" + line + "\"); expected \"run " + m_sSignature + "\"");
  ++lineNo;
  if (!std::getline(in, line) || line.compare(0, 5, "seed ") != 0) fail("expected \"seed <n>\"");
  const long recorded = std::strtol(line.c_str() + 5, nullptr, 10);
  if (seed) *seed = recorded;
  m_Records.clear();
  while (std::getline(in, line)) {
    ++lineNo;
    // A line cut by an interruption has no line end: it is the last one read
    // and eof is set; it is dropped.
    if (in.eof()) break;
    CFlatResult r;
    char* p = const_cast<char*>(line.c_str());
    char* end = nullptr;
    // The strto* calls set errno on a range error but never clear it, so one reset here lets the
    // single test after the fourth field cover all four.
    errno = 0;
    r.delay = std::strtof(p, &end);
    // A conversion that finds no number leaves end at p, which is how a missing field shows.
    bool ok = end != p;
    p = end;
    r.leakage = std::strtof(p, &end);
    ok = ok && end != p;
    p = end;
    r.dynamic = std::strtof(p, &end);
    ok = ok && end != p;
    p = end;
    const long ep = std::strtol(p, &end, 10);
    ok = ok && end != p && *end == '\0' && errno == 0;
    if (!ok) fail("expected \"<delay> <leakage> <dynamic> <end point>\", found \"" + line.substr(0, 80) + "\"");
    r.endPoint = static_cast<int>(ep);
    m_Records.push_back(r);
  }
  CheckReadThrough(in, m_sPath, "a Monte Carlo checkpoint");
  // An equal count is accepted: RunMonte then has no samples left to draw and only rewrites the
  // result files.
  if (static_cast<long>(m_Records.size()) > samples)
    fail("the checkpoint holds " + std::to_string(m_Records.size()) + " samples; the run has " +
         std::to_string(samples));
}

void CMonteCheckpoint::Open(long seed) {
  if (m_sPath.empty()) return;
  m_Out.open(m_sPath, std::ios::out | std::ios::trunc);
  if (!m_Out) throw CError("can't write the checkpoint " + m_sPath, 1, ErrStream::Err, m_sPath);
  m_Out << kMagic << '\n' << "run " << m_sSignature << '\n' << "seed " << seed << '\n';
  Append(m_Records);
}

void CMonteCheckpoint::Append(const std::vector<CFlatResult>& round) {
  if (m_sPath.empty()) return;
  for (const CFlatResult& r : round)
    m_Out << Hex(r.delay) << ' ' << Hex(r.leakage) << ' ' << Hex(r.dynamic) << ' ' << r.endPoint << '\n';
  // Stream output is buffered, so a write error such as a full disk may only show once flushed;
  // the test has to follow. It also covers the header Open wrote.
  m_Out.flush();
  if (!m_Out) throw CError("can't write the checkpoint " + m_sPath, 1, ErrStream::Err, m_sPath);
}

void CMonteCheckpoint::Finish() {
  if (m_sPath.empty()) return;
  // Closed first, since some platforms refuse to remove an open file.
  m_Out.close();
  std::remove(m_sPath.c_str());
}
