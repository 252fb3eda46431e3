#pragma once
// The processes of one run: a single process, or the ranks of an MPI job
// started by a launcher (mpirun -n N corvane ...). Work that splits into
// independent items (samples, corners, candidates) is cut into contiguous
// blocks, one per rank in rank order; rank 0 gathers the results in that order
// and is the only rank that writes files or standard output.
//
// A process started without a launcher never initialises MPI and is rank 0 of
// 1, in a build with or without MPI.
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

class CCluster {
 public:
  static CCluster& Instance();

  // Joins the MPI job when the process was started by an MPI launcher (Open
  // MPI, PMI or PMIx environment) and the program was built with MPI. Throws
  // CError (status 2) when a launcher started a build without MPI.
  void Start(int* argc, char*** argv);
  // Leaves the job (after every rank's last collective call).
  void Stop();
  // Ends every rank of the job with status (after a rank's failure was printed).
  [[noreturn]] void Abort(int status);

  int Rank() const { return m_iRank; }
  int Size() const { return m_iSize; }
  bool IsRoot() const { return m_iRank == 0; }
  bool Distributed() const { return m_iSize > 1; }
  static bool BuiltWithMpi();
  // An MPI launcher's variables are set in the environment.
  static bool LaunchedByMpi();

  // Items [begin, end) of n for rank: contiguous blocks in rank order, the
  // first n mod ranks blocks one item longer.
  static void Block(long n, int ranks, int rank, long& begin, long& end);

  // Every rank's bytes, concatenated in rank order, on rank 0 (empty
  // elsewhere); a single process gets its own.
  std::vector<char> GatherBytes(const std::vector<char>& mine) const;
  // The same on every rank.
  std::vector<char> AllGatherBytes(const std::vector<char>& mine) const;
  // Rank 0's bytes on every rank (the sizes must agree).
  void BroadcastBytes(void* data, std::size_t bytes) const;

  template <class T>
  std::vector<T> Gather(const std::vector<T>& mine) const {
    return FromBytes<T>(GatherBytes(ToBytes(mine)));
  }
  template <class T>
  std::vector<T> AllGather(const std::vector<T>& mine) const {
    return FromBytes<T>(AllGatherBytes(ToBytes(mine)));
  }
  template <class T>
  void Broadcast(T& value) const {
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");
    BroadcastBytes(&value, sizeof value);
  }

 private:
  template <class T>
  static std::vector<char> ToBytes(const std::vector<T>& v) {
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");
    const char* p = reinterpret_cast<const char*>(v.data());
    return std::vector<char>(p, p + v.size() * sizeof(T));
  }
  template <class T>
  static std::vector<T> FromBytes(const std::vector<char>& b) {
    std::vector<T> v(b.size() / sizeof(T));
    if (!v.empty()) std::copy(b.begin(), b.begin() + static_cast<long>(v.size() * sizeof(T)),
                              reinterpret_cast<char*>(v.data()));
    return v;
  }

  int m_iRank = 0;
  int m_iSize = 1;
  bool m_bMpi = false;  // MPI initialised by Start
};
