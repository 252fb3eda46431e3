// Where the circuit meets the variation grid: the grid is sized to the placed
// die and every gate is assigned to the cell holding its centre. The rest of the
// correlation model knows nothing of circuits.
#include <string>

#include "common/error.h"
#include "common/hash_runs.h"
#include "common/threads.h"
#include "common/globals.h"
#include "netlist/ckt.h"
#include "netlist/lib.h"
#include "variation/corrmodel.h"

void CCorrModel::Init(CCkt* ckt) {
  InitGrid(ckt);
  AssignGates(ckt);
}

void CCorrModel::InitGrid(CCkt* ckt) {
  UdtDeltaGrid(ckt);
  if (m_iNumLevel != 0)
    UdtCorrMatrix2();
  else
    UdtCorrMatrix();
}

bool CCorrModel::InitKeepPC(CCkt* ckt) {
  UdtDelta(ckt);
  if (PCCurrent()) {
    if (m_iNumLevel != 0) UdtLevelWeights();
    return true;
  }
  if (m_iNumLevel != 0)
    UdtCorrMatrix2();
  else
    UdtCorrMatrix();
  return false;
}

void CCorrModel::UdtDelta(CCkt* ckt) {
  UdtDeltaGrid(ckt);
  AssignGates(ckt);
}

void CCorrModel::UdtDeltaGrid(CCkt* ckt) {
  // The outer cells reach out by a pad's footprint so that pads at the die
  // border fall inside the grid.
  const CCell* pad = ckt->m_plib ? ckt->m_plib->FindCell("pad") : nullptr;
  if (!pad)
    throw CError(LibPath + "finfet22.lib: no cell named \"pad\"; the variation grid takes its border from the pad size");
  try {
    UdtDelta(ckt->m_LowLeft, ckt->m_UpRight, pad->m_Size.width, pad->m_Size.height);
  } catch (const CError& e) {
    // A die without area comes from the placement: name its file.
    if (ckt->m_PlaceFile.empty()) throw;
    throw CError(FormatLoc(ckt->m_PlaceFile, 0, e.what()), e.Status(), e.Stream(), ckt->m_PlaceFile);
  }
}

void CCorrModel::AssignGates(CCkt* ckt) const {
  const auto& index = ckt->m_InstIndex;
  if (index.size() != ckt->m_InstHash.size()) {
    for (auto& entry : ckt->m_InstHash) AssignGrid(entry.second->m_Loc, entry.second->m_Grid);
    return;
  }
  ParallelFor(hashruns::Runs(index), WorkerThreadsOrOne(), [&](int r, int) {
    hashruns::ForEachInRun(index, r, [this](CInst* inst) { AssignGrid(inst->m_Loc, inst->m_Grid); });
  });
}
