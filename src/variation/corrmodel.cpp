#include "variation/corrmodel.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "common/error.h"
#include "variation/pca.h"

// Process-parameter tables: gate length, fin thickness, oxide thickness (nm),
// n and p work functions (eV), supply (V), then wire width, thickness and
// dielectric height of metal groups 1 and 2.
float ParaMean[NUMPARA] = {20.0f, 10.0f, 1.0f, 4.4f, 4.8f, 0.9f,
                           0.032f, 0.0576f, 0.0544f, 0.032f, 0.0576f, 0.0544f};
float ParaVar[NUMPARA] = {0.1f, 0.1f, 0.1f, 0.0045f, 0.00416f, 0.11f,
                          0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
float PercInter[NUMPARA] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                            0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
float IndParaMean[NUMINDPARA] = {2.3f, 0.00097f};
float MtlSpace[2] = {0.032f, 0.032f};

CCorrModel::CCorrModel(int gridSizeX, int gridSizeY, int numLevel, float rho1)
    : m_fRho1(rho1),
      m_iNumLevel(numLevel), m_iGridSizeX(gridSizeX), m_iGridSizeY(gridSizeY), m_pGrid(nullptr) {
  if (gridSizeX <= 0 || gridSizeY <= 0)
    throw CError("variation grid size must be positive, got " + std::to_string(gridSizeX) + " x " +
                 std::to_string(gridSizeY));
  if (numLevel < 0)
    throw CError("numlevel must be 0 or more, got " + std::to_string(numLevel));
  if (static_cast<double>(numLevel) > std::log2(static_cast<double>(gridSizeX)) + 1.0)
    throw CError("numlevel " + std::to_string(numLevel) + " exceeds log2(gridsizeX) + 1 for gridsizeX " +
                 std::to_string(gridSizeX));
  CheckFits(gridSizeX, gridSizeY, numLevel);
  m_vGrid.resize(static_cast<size_t>(gridSizeX) * gridSizeY);
  m_pGrid = m_vGrid.data();
}

double CCorrModel::EstimateBytes(int gridSizeX, int gridSizeY, int numLevel) {
  const double n = static_cast<double>(gridSizeX) * static_cast<double>(gridSizeY);
  // Covariance store: every pair (i <= j) for the multi-level model, a cell and
  // its two upper neighbours for the single-level one.
  const double pairs = numLevel >= 1 ? n * (n + 1.0) / 2.0 : 3.0 * n;
  const double covStore = pairs * sizeof(sCovMax) + n * sizeof(std::vector<sCovMax>);
  // Cells, each with one float coefficient per component (n) for each parameter.
  const double cells = n * sizeof(CGrid) + n * n * NUMPARA * sizeof(float);
  // Decomposition: the dense covariance, the solver's copy and eigenvectors and
  // the row-major eigenvectors (n x n doubles each), and the float result rows.
  const double pca = 4.0 * n * n * sizeof(double) + n * n * sizeof(float);
  return covStore + cells + pca;
}

double CCorrModel::MachineBytes() {
  double bytes = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGE_SIZE));
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit lim;
    if (getrlimit(resource, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
      bytes = std::min(bytes, static_cast<double>(lim.rlim_cur));
  }
  return bytes;
}

int CCorrModel::LargestGridSide(double bytes, int numLevel) {
  int side = 0;
  for (int s = 1; s <= (1 << 15) && EstimateBytes(s, s, numLevel) <= bytes; s *= 2) side = s;
  return side;
}

void CCorrModel::CheckFits(int gridSizeX, int gridSizeY, int numLevel, int status) {
  const double need = EstimateBytes(gridSizeX, gridSizeY, numLevel);
  const double have = MachineBytes();
  if (need <= have) return;
  const int side = LargestGridSide(have, numLevel);
  std::ostringstream msg;
  msg.precision(3);
  msg << "a " << gridSizeX << " x " << gridSizeY << " variation grid needs about " << need / 1e9
      << " GB for its correlation model, more than the " << have / 1e9 << " GB of memory this machine allows; ";
  if (side > 0)
    msg << "the largest grid that fits is " << side << " x " << side;
  else
    msg << "not even a 1 x 1 grid fits";
  throw CError(msg.str(), status);
}

void CCorrModel::UdtDelta(const Loc& lowLeft, const Loc& upRight, float padW, float padH) {
  const float dieW = upRight.x - lowLeft.x;
  const float dieH = upRight.y - lowLeft.y;
  if (!(dieW > 0.0f) || !(dieH > 0.0f)) {
    std::ostringstream msg;
    msg << "placement spans no area (gates from (" << lowLeft.x << ", " << lowLeft.y << ") to ("
        << upRight.x << ", " << upRight.y << ")); the variation grid needs a positive width and height";
    throw CError(msg.str());
  }
  const int X = m_iGridSizeX, Y = m_iGridSizeY;
  m_DieLowLeft = lowLeft;
  m_fGridW = dieW / static_cast<float>(X);
  m_fGridH = dieH / static_cast<float>(Y);
  const float W = m_fGridW, H = m_fGridH;
  for (int j = 0; j < Y; ++j) {
    for (int i = 0; i < X; ++i) {
      CGrid& g = m_pGrid[i + X * j];
      g.m_Center = Loc{W * (0.5f + static_cast<float>(i)), H * (0.5f + static_cast<float>(j))};
      g.m_LowLeft = Loc{i == 0 ? -padW : static_cast<float>(i) * W, j == 0 ? -padH : static_cast<float>(j) * H};
      g.m_UpRight = Loc{static_cast<float>(i + 1) * W, static_cast<float>(j + 1) * H};
      g.power = 0.0f;
    }
  }
  // Sigma = mean * (variation at 3 sigma) / 3, split into die-wide and spatial
  // shares of the variance; in double, stored in single precision.
  for (int k = 0; k < NUMPARA; ++k) {
    const double mean = ParaMean[k], var = ParaVar[k], inter = PercInter[k];
    m_fInterPSig[k] = static_cast<float>(mean * (var * std::sqrt(inter)) / 3.0);
    m_fIntraPSig[k] = static_cast<float>(mean * (var * std::sqrt(1.0 - inter)) / 3.0);
  }
  for (int q = 0; q < NUMINDPARA; ++q) {
    m_fIndPMean[q] = IndParaMean[q];
    m_fInterIndPSig[q] = 0.0f;
    m_fIntraIndPSig[q] = 0.0f;
  }
  const int n = X * Y;
  for (int c = 0; c < n; ++c) {
    for (int k = 0; k < NUMPARA; ++k) {
      CGridPara& para = m_pGrid[c].m_Para[k];
      para.m_fMean = ParaMean[k];
      if (m_iNumLevel != 0) {
        const float inter = m_fInterPSig[k], intra = m_fIntraPSig[k];
        para.m_fSigma = static_cast<float>(std::sqrt(static_cast<double>(inter * inter + intra * intra)));
        para.m_fIntraSigma = intra;
      } else {
        const float s = m_fIntraPSig[k];
        para.m_fSigma = para.m_fMean * s / (3.0f * s + ParaMean[k]);
      }
    }
  }
}

void CCorrModel::AssignGrid(const Loc& center, GridLoc& grid) const {
  const float qx = (center.x - m_DieLowLeft.x) / m_fGridW;
  const float qy = (center.y - m_DieLowLeft.y) / m_fGridH;
  // A centre on the box's upper or right edge (or outside it) joins the
  // outermost cell instead of indexing past the grid. The clamping is done
  // before the conversion to int, so that a centre far outside (or not a
  // number) cannot overflow it.
  auto clampCell = [](double q, int n) {
    const double cell = std::floor(q);
    if (!(cell >= 0.0)) return 0;
    if (cell > static_cast<double>(n - 1)) return n - 1;
    return static_cast<int>(cell);
  };
  const int col = clampCell(static_cast<double>(qx), m_iGridSizeX);
  const int row = clampCell(static_cast<double>(qy), m_iGridSizeY);
  grid.x = col;
  grid.y = row;
  grid.index_old = grid.index;
  grid.index = col + m_iGridSizeX * row;
}

std::vector<float> CCorrModel::TableSnapshot() const {
  std::vector<float> t;
  t.reserve(3 * NUMPARA + NUMINDPARA);
  for (int k = 0; k < NUMPARA; ++k) {
    t.push_back(ParaMean[k]);
    t.push_back(ParaVar[k]);
    t.push_back(PercInter[k]);
  }
  for (int q = 0; q < NUMINDPARA; ++q) t.push_back(IndParaMean[q]);
  return t;
}

bool CCorrModel::PCCurrent() const { return m_bPCDone && m_CovTables == TableSnapshot(); }

void CCorrModel::UdtLevelWeights() {
  const float w = static_cast<float>(1.0 / (std::log2(static_cast<double>(m_iGridSizeX)) + 1.0));
  m_GridPerc.assign(static_cast<size_t>(m_iNumLevel), w);
}

void CCorrModel::UdtCorrMatrix2() {
  const int X = m_iGridSizeX;
  const int n = X * m_iGridSizeY;
  const int L = m_iNumLevel;
  const float w = static_cast<float>(1.0 / (std::log2(static_cast<double>(X)) + 1.0));
  UdtLevelWeights();
  m_CovTables = TableSnapshot();
  m_bPCDone = false;
  m_fCovMatrix.assign(static_cast<size_t>(n), std::vector<sCovMax>());
  // Block side of each shared level k = 0..L-2, in cells.
  std::vector<int> side(L > 1 ? L - 1 : 0);
  for (int k = 0; k + 1 < L; ++k) side[k] = X / static_cast<int>(std::pow(2.0, k));
  float cov[NUMPARA];
  for (int i = 0; i < n; ++i) {
    const int xi = i % X, yi = i / X;
    m_fCovMatrix[i].reserve(static_cast<size_t>(n - i));
    for (int j = i; j < n; ++j) {
      const int xj = j % X, yj = j / X;
      for (int p = 0; p < NUMPARA; ++p) {
        const float intra = m_pGrid[i].m_Para[p].m_fIntraSigma;
        const float inter = m_fInterPSig[p];
        if (i == j) {
          cov[p] = intra * intra + inter * inter;
        } else {
          float c = inter * inter;
          for (int k = L - 2; k >= 0; --k) {
            const int s = side[k];
            if (s > 0 && xi / s == xj / s && yi / s == yj / s) c += w * (intra * intra);
          }
          cov[p] = c;
        }
      }
      WtCorrMatrix2(i, j, cov);
    }
  }
}

void CCorrModel::WtCorrMatrix2(int i, int j, const float* cov) {
  sCovMax e;
  e.x = i;
  e.y = j;
  for (int p = 0; p < NUMPARA; ++p) e.cov[p] = cov[p];
  m_fCovMatrix[i].push_back(e);
}

void CCorrModel::UdtCorrMatrix() {
  m_CovTables = TableSnapshot();
  m_bPCDone = false;
  const int X = m_iGridSizeX, Y = m_iGridSizeY;
  const int n = X * Y;
  m_fCovMatrix.assign(static_cast<size_t>(n), std::vector<sCovMax>());
  for (int i = 0; i < n; ++i) {
    const int row = i / X, col = i % X;
    WtCorrMatrix(i, i, 1.0f);
    if (row < Y - 1) WtCorrMatrix(i, i + X, m_fRho1);
    if (col < X - 1) WtCorrMatrix(i, i + 1, m_fRho1);
  }
}

void CCorrModel::WtCorrMatrix(int i, int j, float r) {
  sCovMax e;
  e.x = i;
  e.y = j;
  for (int p = 0; p < NUMPARA; ++p)
    e.cov[p] = m_pGrid[i].m_Para[p].m_fSigma * r * m_pGrid[j].m_Para[p].m_fSigma;
  m_fCovMatrix[i].push_back(e);
}

const sCovMax* CCorrModel::GetCorrMatrix(int i, int j) const {
  const int lo = i < j ? i : j;
  const int hi = i < j ? j : i;
  if (lo < 0 || static_cast<size_t>(lo) >= m_fCovMatrix.size()) return nullptr;
  const std::vector<sCovMax>& lst = m_fCovMatrix[lo];
  // The multi-level store holds every pair (lo, lo + d) at position d.
  const size_t d = static_cast<size_t>(hi - lo);
  if (d < lst.size() && lst[d].y == hi) return &lst[d];
  for (const sCovMax& e : lst)
    if (e.y == hi) return &e;
  return nullptr;
}

void CCorrModel::CpCovMatrix(int p, double* target) const {
  const size_t n = static_cast<size_t>(m_iGridSizeX) * m_iGridSizeY;
  for (size_t k = 0; k < n * n; ++k) target[k] = 0.0;
  // Walk the lists backwards so that the first stored entry of a pair wins,
  // as a lookup of the pair would find it.
  for (size_t i = 0; i < n && i < m_fCovMatrix.size(); ++i) {
    const auto& lst = m_fCovMatrix[i];
    for (auto it = lst.rbegin(); it != lst.rend(); ++it) {
      const size_t a = static_cast<size_t>(it->x), b = static_cast<size_t>(it->y);
      if (a >= n || b >= n) continue;
      target[a * n + b] = it->cov[p];
      target[b * n + a] = it->cov[p];
    }
  }
}

bool CCorrModel::IsScaledCov(int p, int q, double& scale) const {
  const sCovMax* d = GetCorrMatrix(0, 0);
  if (!d || !(d->cov[q] > 0.0f) || !(d->cov[p] > 0.0f)) return false;
  scale = static_cast<double>(d->cov[p]) / d->cov[q];
  // Entries are single precision: allow a few roundings of the largest one.
  const double tol = 1e-6 * d->cov[p];
  for (const auto& lst : m_fCovMatrix)
    for (const sCovMax& e : lst)
      if (std::fabs(e.cov[p] - scale * e.cov[q]) > tol) return false;
  return true;
}

void CCorrModel::UdtGridPC() {
  const int n = GetGridNum();
  CPca pca(n);
  int decomposed[NUMPARA];
  int numDecomposed = 0;
  for (int p = 0; p < NUMPARA; ++p) {
    // A covariance matrix that is a multiple c of one already decomposed has
    // the same eigenvectors and c times its eigenvalues, so its coefficients
    // are sqrt(c) times the others'. With the default tables (same die-wide
    // share for every parameter) all twelve matrices are such multiples.
    int same = -1;
    double scale = 0.0;
    for (int k = 0; k < numDecomposed && same < 0; ++k)
      if (IsScaledCov(p, decomposed[k], scale)) same = decomposed[k];
    if (same >= 0) {
      const double f = std::sqrt(scale);
      for (int i = 0; i < n; ++i) {
        const CoefRow& src = m_pGrid[i].m_Para[same].m_vCoefPC;
        CoefRow& dst = m_pGrid[i].m_Para[p].m_vCoefPC;
        dst.resize(src.size());
        for (size_t k = 0; k < src.size(); ++k) dst[k] = static_cast<float>(f * src[k]);
      }
      continue;
    }
    CpCovMatrix(p, pca.GetCovMatrix());
    if (!pca.CalPC()) throw CError("error calculation of PCA");
    const int size = pca.GetPCSize();
    for (int i = 0; i < n; ++i) m_pGrid[i].m_Para[p].UdtCoefPC(pca.m_RetPC[i].data(), size);
    decomposed[numDecomposed++] = p;
  }
  m_bPCDone = true;
}

void CCorrModel::ClearpGridPower() {
  const int n = GetGridNum();
  for (int i = 0; i < n; ++i) m_pGrid[i].power = 0.0f;
}
