#pragma once
// Spatial correlation model of the twelve process parameters over a square
// grid of X x Y cells laid over the die. Cell (i, j), column i from the left
// and row j from the bottom, has the grid index i + X*j.
//
// Multi-level model (numlevel L >= 1): the spatial variance is split evenly
// over the levels of a quadtree; two different cells share the die-wide
// variance plus w * sigma_intra^2 for every level 0..L-2 whose block contains
// both, w = 1 / (log2(X) + 1). Single-level model (numlevel 0): neighbouring
// cells have correlation rho1 (0 unless given), so by default cells are independent.
#include <vector>

#include "common/define.h"
#include "common/globals.h"
#include "variation/grid.h"

class CCkt;

// One stored covariance entry: the pair (x <= y) and its covariance for each
// of the twelve parameters.
struct sCovMax {
  int x = 0;
  int y = 0;
  float cov[NUMPARA] = {};
};
typedef sCovMax COVMAX;

class CCorrModel {
 public:
  // numLevel must not be negative and not above log2(gridSizeX) + 1; the grid
  // sizes must be positive. Violations throw a CError (status 1).
  // rho1: correlation of neighbouring cells in the single-level model.
  CCorrModel(int gridSizeX, int gridSizeY, int numLevel, float rho1 = 0.0f);
  CCorrModel(const CCorrModel&) = delete;
  CCorrModel& operator=(const CCorrModel&) = delete;

  // Grid geometry and sigmas from the placed circuit, gate-to-cell assignment
  // and the covariance store.
  void Init(CCkt* ckt);
  // Init without the gate-to-cell assignment (which reads nothing Init makes
  // but the grid's geometry): AssignGates follows.
  void InitGrid(CCkt* ckt);
  // UdtDelta's geometry, then every gate's cell (AssignGates).
  void UdtDelta(CCkt* ckt);
  // The geometry part of UdtDelta for the circuit's die and pad size.
  void UdtDeltaGrid(CCkt* ckt);
  // Every gate's cell (AssignGrid), side by side over the circuit's hashed
  // index of gates; each gate's cell depends on that gate alone.
  void AssignGates(CCkt* ckt) const;
  // The circuit-independent part of UdtDelta: cell size from the die's
  // bounding box, cell geometry (the outer cells of column 0 and row 0 reach
  // out by a pad's width and height), parameter sigmas and cell values.
  // Throws when the die has no area.
  void UdtDelta(const Loc& lowLeft, const Loc& upRight, float padW, float padH);
  // Cell of a gate centred at center (after UdtDelta): updates x, y, index and
  // moves the previous index to index_old.
  void AssignGrid(const Loc& center, GridLoc& grid) const;

  // Init for gates that may have moved, keeping the covariance and its
  // principal components when they are current (see PCCurrent): they depend on
  // the parameter tables and the grid, but on neither the die box nor the
  // gates. The cell geometry and the gate-to-cell assignment are recomputed as
  // Init does. Returns true when the components were kept; otherwise the
  // covariance has been rebuilt and UdtGridPC must follow, as after Init.
  bool InitKeepPC(CCkt* ckt);
  // The components stored in the cells come from the covariance built by the
  // last UdtCorrMatrix2/UdtCorrMatrix, from the parameter tables as they are now.
  bool PCCurrent() const;

  // The per-level weights of the spatial variance (m_GridPerc): 1 / (log2(X) + 1)
  // for each of the L levels; none for the single-level model.
  void UdtLevelWeights();
  void UdtCorrMatrix2();
  void WtCorrMatrix2(int i, int j, const float* cov);
  void UdtCorrMatrix();
  void WtCorrMatrix(int i, int j, float r);
  // The stored entry of the pair (i, j) in either order, or null.
  const sCovMax* GetCorrMatrix(int i, int j) const;
  // Parameter p's covariance matrix over all cells into target, row-major
  // N x N doubles (N = X*Y); pairs without an entry are 0.
  void CpCovMatrix(int p, double* target) const;
  // Principal components of every parameter into the cells. Throws a CError
  // "error calculation of PCA" (status 1) when a decomposition fails.
  void UdtGridPC();
  void ClearpGridPower();

  int GetGridNum() const { return m_iGridSizeX * m_iGridSizeY; }

  // Peak memory, in bytes, of the model of a gridSizeX x gridSizeY grid: the
  // covariance store, the cells with their principal-component coefficients and
  // the eigen-decomposition's work matrices. It grows with the square of the
  // cell count, so doubling the grid side multiplies it by sixteen.
  static double EstimateBytes(int gridSizeX, int gridSizeY, int numLevel);
  // Memory this process may use: the physical memory, lowered by an address
  // space or data limit when one is set.
  static double MachineBytes();
  // The largest power-of-two side of a square grid whose model fits in bytes
  // (0 when not even a 1 x 1 grid fits).
  static int LargestGridSide(double bytes, int numLevel);
  // Throws a CError with the given status when the model would not fit in the
  // machine's memory; the message gives the largest grid that does.
  static void CheckFits(int gridSizeX, int gridSizeY, int numLevel, int status = 1);

 private:
  std::vector<CGrid> m_vGrid;  // storage of the cells; m_pGrid points into it

 public:
  float m_fRho1;  // neighbour correlation of the single-level model
  int m_iNumLevel;
  int m_iGridSizeX;
  int m_iGridSizeY;
  float m_fGridW = 0.0f;  // cell width, placement units
  float m_fGridH = 0.0f;  // cell height, placement units
  CGrid* m_pGrid;         // X*Y cells in grid-index order
  std::vector<float> m_GridPerc;                 // per-level weight of the spatial variance
  std::vector<std::vector<sCovMax>> m_fCovMatrix;  // list i: pairs (i, j >= i), j increasing
  float m_fInterPSig[NUMPARA] = {};
  float m_fIntraPSig[NUMPARA] = {};
  float m_fIndPMean[NUMINDPARA] = {};
  float m_fInterIndPSig[NUMINDPARA] = {};
  float m_fIntraIndPSig[NUMINDPARA] = {};

 private:
  Loc m_DieLowLeft;  // die bounding box of the last UdtDelta
  // The parameter tables the covariance was last built from (means, 3-sigma
  // variations, die-wide shares, independent means), and whether UdtGridPC has
  // decomposed that covariance since.
  std::vector<float> m_CovTables;
  bool m_bPCDone = false;
  std::vector<float> TableSnapshot() const;
  // True when parameter p's stored covariances are scale times q's.
  bool IsScaledCov(int p, int q, double& scale) const;
};
