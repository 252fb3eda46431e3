/*
 * Connects the process to its MPI job, shares out work and moves raw bytes between the ranks.
 * Start fills in the rank, the size and the MPI flag, which the transfers and Abort then consult.
 * Without a job of several ranks the gathers hand back the caller's own bytes and the broadcast
 * does nothing, so callers need no separate path. The transfers are collective: every rank must
 * make the same calls in the same order, between Start and Stop.
 */
#include "cluster/cluster.h"

#include <chrono>
#include <thread>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "common/error.h"

#ifdef CORVANE_WITH_MPI
#include <mpi.h>
#endif

CCluster& CCluster::Instance() {
  static CCluster cluster;
  return cluster;
}

bool CCluster::BuiltWithMpi() {
#ifdef CORVANE_WITH_MPI
  return true;
#else
  return false;
#endif
}

// A variable that is set but empty does not count as a launcher.
bool CCluster::LaunchedByMpi() {
  for (const char* v : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"})
    if (const char* s = std::getenv(v)) {
      if (*s) return true;
    }
  return false;
}

void CCluster::Start(int* argc, char*** argv) {
  if (!LaunchedByMpi()) return;
#ifdef CORVANE_WITH_MPI
  int provided = 0;
  // Funneled support means that only the thread that initialised MPI may call it, so worker
  // threads must stay out of the transfers below.
  MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided);
  m_bMpi = true;
  MPI_Comm_rank(MPI_COMM_WORLD, &m_iRank);
  MPI_Comm_size(MPI_COMM_WORLD, &m_iSize);
#else
  (void)argc;
  (void)argv;
  // Going on would leave each launched process as rank 0 of 1, all of them doing the whole job and
  // writing the same output.
  throw CError("corvane: started by an MPI launcher, but this corvane was not built with MPI; "
               "install libopenmpi-dev and build again, or run it without mpirun",
               2);
#endif
}

void CCluster::Stop() {
#ifdef CORVANE_WITH_MPI
  if (m_bMpi) MPI_Finalize();
#endif
  m_bMpi = false;
}

void CCluster::Abort(int status) {
#ifdef CORVANE_WITH_MPI
  if (m_bMpi && m_iSize > 1) {
    std::cout.flush();
    std::cerr.flush();
    // The launcher forwards a rank's standard error through its own channel, and
    // MPI_Abort tears the job down at once: a message written just before could
    // be lost on a busy machine. A moment's wait lets it through.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A status of 0 becomes 1, so that an aborted job does not report success.
    MPI_Abort(MPI_COMM_WORLD, status == 0 ? 1 : status);
  }
#endif
  std::exit(status);
}

// For 10 items on 4 ranks, q = 2 and r = 2, giving [0,3), [3,6), [6,8) and [8,10). With fewer
// items than ranks, the last ranks get empty blocks.
void CCluster::Block(long n, int ranks, int rank, long& begin, long& end) {
  const long q = n / ranks, r = n % ranks;
  begin = rank * q + std::min<long>(rank, r);
  end = begin + q + (rank < r ? 1 : 0);
}

std::vector<char> CCluster::GatherBytes(const std::vector<char>& mine) const {
#ifdef CORVANE_WITH_MPI
  if (m_bMpi && m_iSize > 1) {
    int count = static_cast<int>(mine.size());
    std::vector<int> counts(static_cast<size_t>(m_iSize)), displs(static_cast<size_t>(m_iSize));
    // The sizes travel first, since ranks may contribute different amounts and rank 0 needs each
    // count to place the blocks.
    MPI_Gather(&count, 1, MPI_INT, counts.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
    std::vector<char> all;
    if (m_iRank == 0) {
      long total = 0;
      for (int k = 0; k < m_iSize; ++k) {
        displs[static_cast<size_t>(k)] = static_cast<int>(total);
        total += counts[static_cast<size_t>(k)];
      }
      all.resize(static_cast<size_t>(total));
    }
    MPI_Gatherv(mine.data(), count, MPI_BYTE, all.data(), counts.data(), displs.data(), MPI_BYTE, 0,
                MPI_COMM_WORLD);
    return all;
  }
#endif
  return mine;
}

std::vector<char> CCluster::AllGatherBytes(const std::vector<char>& mine) const {
#ifdef CORVANE_WITH_MPI
  if (m_bMpi && m_iSize > 1) {
    int count = static_cast<int>(mine.size());
    std::vector<int> counts(static_cast<size_t>(m_iSize)), displs(static_cast<size_t>(m_iSize));
    MPI_Allgather(&count, 1, MPI_INT, counts.data(), 1, MPI_INT, MPI_COMM_WORLD);
    // Every rank holds all the counts here, so each one computes the same displacements and total.
    long total = 0;
    for (int k = 0; k < m_iSize; ++k) {
      displs[static_cast<size_t>(k)] = static_cast<int>(total);
      total += counts[static_cast<size_t>(k)];
    }
    std::vector<char> all(static_cast<size_t>(total));
    MPI_Allgatherv(mine.data(), count, MPI_BYTE, all.data(), counts.data(), displs.data(), MPI_BYTE,
                   MPI_COMM_WORLD);
    return all;
  }
#endif
  return mine;
}

void CCluster::BroadcastBytes(void* data, std::size_t bytes) const {
#ifdef CORVANE_WITH_MPI
  if (m_bMpi && m_iSize > 1) MPI_Bcast(data, static_cast<int>(bytes), MPI_BYTE, 0, MPI_COMM_WORLD);
#else
  (void)data;
  (void)bytes;
#endif
}
