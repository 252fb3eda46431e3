#pragma once
// Threads that fault the program heap's next system memory in ahead of its
// use, so that the kernel clears fresh pages beside the threads that will use
// them instead of on them. Only in the program linked with its huge-page heap
// (tcmalloc); elsewhere an instance starts nothing.
#include <memory>

class CHeapPrefault {
 public:
  // Starts `threads` threads (0: none); they sleep while nothing is due.
  explicit CHeapPrefault(int threads);
  // Stops and joins them.
  ~CHeapPrefault();
  CHeapPrefault(const CHeapPrefault&) = delete;
  CHeapPrefault& operator=(const CHeapPrefault&) = delete;

 private:
  struct CState;
  std::unique_ptr<CState> m_pState;
};
