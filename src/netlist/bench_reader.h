#pragma once
// Reader of ISCAS ".bench" netlists and their ".bench.gates" size files.
#include <cstddef>
#include <string>

#include "common/line_pieces.h"
#include "netlist/netlist_reader.h"

class CReadCkt_1 : public CReadCkt {
 public:
  explicit CReadCkt_1(CCkt* ckt);
  bool ReadNetlist(const std::string& filename) override;
  bool ReadGateSize(const std::string& filename) override;
  // Connects fan-in instName (position instNum) to gate drvName.
  void ReadGateLine(const std::string& drvName, const std::string& instName, int instNum);
  // Threads that parse the netlist's lines side by side (at least 1; the
  // circuit is built on the calling thread), in runs of lines of about
  // pieceBytes bytes. Starts at WorkerThreadsOrOne() and 64 KiB.
  void SetParseThreads(int threads, std::size_t pieceBytes = linepieces::kPieceBytes) {
    m_iParseThreads = threads;
    m_iPieceBytes = pieceBytes;
  }

 private:
  int m_iParseThreads;
  std::size_t m_iPieceBytes = linepieces::kPieceBytes;
};
