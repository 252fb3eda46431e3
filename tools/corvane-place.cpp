// corvane-place: row-based standard-cell placer for the Bookshelf files that
// "corvane <ckt> -C -gsrc" writes.
//
//   corvane-place [--random | --from <earlier.pl>] [--large | --small] <ckt.bench.aux> [out.pl]
//
// Reads the .aux file and the .nodes, .nets, .scl and .pl files it lists (pads are the
// "terminal" nodes, fixed where the .pl puts them) and writes a placement in Bookshelf
// .pl form: four header lines, then "name x y : N" per node, lower-left corners in
// placement units. The output defaults to out.pl beside the .aux file.
//
// Global placement is quadratic: per axis, minimise sum w_ij (x_i - x_j)^2 over the
// bound-to-bound net model (every pin of a p-pin net tied to the net's two extreme pins
// with weight 2 / ((p - 1) |x_i - x_j|), which makes the quadratic cost equal the
// half-perimeter at the linearisation point), solved by Eigen's conjugate gradient. The
// cells are then spread: a recursive bisection of the die assigns every cell a target
// in a region whose row capacity matches the cells' width, and anchors pulling each cell
// to its target, growing in weight each round, are added to the next solve. The last
// targets are legalised row by row with the Abacus method (cells in x order, each put
// into the nearby row where its displacement is least, clusters of abutting cells at
// the least-squares position, all on integer sites).
//
// A last pass swaps neighbouring cells in a row wherever that shortens the nets.
//
// --random places the cells at random (a fixed-seed stream) and legalises them the same
// way, without the swaps: a baseline for the wirelength. --from starts from an earlier
// placement instead of the global placement (StartFrom, then one spreading step). Above
// 100000 movable cells (or with --large) each solve of the global placement stops after
// at most 100 iterations. Everything is deterministic.
//
// Standard output: the half-perimeter wirelength (pins at cell centres) before and after
// legalisation, and after the swaps. Progress and the time of each phase on standard
// error. Errors name the file and line and end with status 1 (2 for a wrong command
// line); the output file is written only on success.
#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/error.h"

namespace {

struct SNode {
  std::string m_name;
  double m_fW = 0, m_fH = 0;
  bool m_bFixed = false;
  bool m_bPlaced = false;          // fixed node found in the .pl
  double m_fX = 0, m_fY = 0;       // lower-left corner
  std::string m_sX, m_sY;          // the fixed node's coordinates as written
};

struct SRow {
  double m_fY = 0, m_fH = 0, m_fOrigin = 0, m_fSite = 1;
  long m_iSites = 0;
};

struct SDesign {
  std::vector<SNode> m_vNodes;
  std::unordered_map<std::string, int> m_mIndex;
  std::vector<std::vector<int>> m_vNets;  // distinct node indices per net
  std::vector<SRow> m_vRows;              // sorted by y
  double m_fX0 = 0, m_fX1 = 0, m_fY0 = 0, m_fY1 = 0;  // core area
};

// ---------------------------------------------------------------- reading

std::string DirOf(const std::string& path) {
  auto p = path.find_last_of('/');
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::ifstream OpenIn(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw CError(path + ": cannot open file");
  // A directory opens as a stream and reads as an empty file.
  if (std::filesystem::is_directory(path)) throw CError(path + ": is a directory; expected a file");
  return in;
}

// Splits a line into white-space separated tokens; a '#' starts a comment.
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> tok;
  const size_t end = std::min(line.size(), line.find('#'));
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  size_t i = 0;
  while (i < end) {
    while (i < end && space(line[i])) ++i;
    size_t b = i;
    while (i < end && !space(line[i])) ++i;
    if (i > b) tok.emplace_back(line, b, i - b);
  }
  return tok;
}

double Num(const std::string& file, int line, const std::string& text, const char* what) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(v))
    ThrowAt(file, line, std::string("expected ") + what + ", found \"" + text + "\"");
  return v;
}

bool IsHeader(const std::vector<std::string>& tok) {
  return tok.size() >= 2 && tok[0] == "UCLA";
}

void ReadNodes(const std::string& file, SDesign& d) {
  auto in = OpenIn(file);
  std::string line;
  for (int no = 1; std::getline(in, line); ++no) {
    auto tok = Tokens(line);
    if (tok.empty() || IsHeader(tok)) continue;
    if (tok[0] == "NumNodes" || tok[0] == "NumTerminals") continue;
    if (tok.size() < 3) ThrowAt(file, no, "expected a node line: name width height [terminal]");
    SNode n;
    n.m_name = tok[0];
    n.m_fW = Num(file, no, tok[1], "a node width");
    n.m_fH = Num(file, no, tok[2], "a node height");
    if (n.m_fW < 0 || n.m_fH < 0) ThrowAt(file, no, "expected a non-negative node size");
    n.m_bFixed = tok.size() > 3 && tok[3].rfind("terminal", 0) == 0;
    if (d.m_mIndex.count(n.m_name)) ThrowAt(file, no, "node " + n.m_name + " is listed twice");
    d.m_mIndex[n.m_name] = static_cast<int>(d.m_vNodes.size());
    d.m_vNodes.push_back(n);
  }
  if (d.m_vNodes.empty()) throw CError(file + ": no nodes");
}

void ReadNets(const std::string& file, SDesign& d) {
  auto in = OpenIn(file);
  std::string line;
  int left = 0;  // pin lines still expected for the current net
  int netLine = 0;
  for (int no = 1; std::getline(in, line); ++no) {
    auto tok = Tokens(line);
    if (tok.empty() || IsHeader(tok)) continue;
    if (tok[0] == "NumNets" || tok[0] == "NumPins") continue;
    if (tok[0] == "NetDegree") {
      if (left > 0) ThrowAt(file, netLine, "net has fewer pin lines than its NetDegree");
      if (tok.size() < 3 || tok[1] != ":") ThrowAt(file, no, "expected \"NetDegree : <pins>\"");
      double deg = Num(file, no, tok[2], "a pin count");
      if (deg < 0 || deg != std::floor(deg)) ThrowAt(file, no, "expected a pin count");
      left = static_cast<int>(deg);
      netLine = no;
      d.m_vNets.emplace_back();
      continue;
    }
    if (left == 0) ThrowAt(file, no, "expected \"NetDegree : <pins>\", found \"" + tok[0] + "\"");
    auto it = d.m_mIndex.find(tok[0]);
    if (it == d.m_mIndex.end()) ThrowAt(file, no, "pin of unknown node " + tok[0]);
    auto& net = d.m_vNets.back();
    if (std::find(net.begin(), net.end(), it->second) == net.end()) net.push_back(it->second);
    --left;
  }
  if (left > 0) ThrowAt(file, netLine, "net has fewer pin lines than its NetDegree");
}

void ReadScl(const std::string& file, SDesign& d) {
  auto in = OpenIn(file);
  std::string line;
  bool inRow = false;
  bool haveY = false, haveH = false, haveSites = false;
  SRow row;
  int rowLine = 0;
  for (int no = 1; std::getline(in, line); ++no) {
    auto tok = Tokens(line);
    if (tok.empty() || IsHeader(tok) || tok[0] == "NumRows") continue;
    if (tok[0] == "CoreRow") {
      if (inRow) ThrowAt(file, no, "expected \"End\" before the next CoreRow");
      inRow = true;
      haveY = haveH = haveSites = false;
      row = SRow();
      rowLine = no;
      continue;
    }
    if (!inRow) ThrowAt(file, no, "expected \"CoreRow\", found \"" + tok[0] + "\"");
    if (tok[0] == "End") {
      if (!haveY || !haveH || !haveSites)
        ThrowAt(file, rowLine, "row lacks its Coordinate, Height or NumSites");
      if (row.m_fH <= 0 || row.m_fSite <= 0 || row.m_iSites <= 0)
        ThrowAt(file, rowLine, "expected a row of positive height, site spacing and site count");
      d.m_vRows.push_back(row);
      inRow = false;
      continue;
    }
    // key : value [key : value ...]
    for (size_t i = 0; i < tok.size(); i += 3) {
      if (i + 2 >= tok.size() || tok[i + 1] != ":") ThrowAt(file, no, "expected \"<key> : <value>\"");
      const std::string& key = tok[i];
      if (key == "Coordinate") {
        row.m_fY = Num(file, no, tok[i + 2], "a row coordinate");
        haveY = true;
      } else if (key == "Height") {
        row.m_fH = Num(file, no, tok[i + 2], "a row height");
        haveH = true;
      } else if (key == "Sitespacing") {
        row.m_fSite = Num(file, no, tok[i + 2], "a site spacing");
      } else if (key == "SubrowOrigin") {
        row.m_fOrigin = Num(file, no, tok[i + 2], "a row origin");
      } else if (key == "NumSites") {
        row.m_iSites = static_cast<long>(std::floor(Num(file, no, tok[i + 2], "a site count") + 1e-9));
        haveSites = true;
      }
    }
  }
  if (inRow) ThrowAt(file, rowLine, "row is not closed by \"End\"");
  if (d.m_vRows.empty()) throw CError(file + ": no rows");
  std::stable_sort(d.m_vRows.begin(), d.m_vRows.end(),
                   [](const SRow& a, const SRow& b) { return a.m_fY < b.m_fY; });
  d.m_fX0 = d.m_fY0 = 1e300;
  d.m_fX1 = d.m_fY1 = -1e300;
  for (const auto& r : d.m_vRows) {
    d.m_fX0 = std::min(d.m_fX0, r.m_fOrigin);
    d.m_fX1 = std::max(d.m_fX1, r.m_fOrigin + r.m_iSites * r.m_fSite);
    d.m_fY0 = std::min(d.m_fY0, r.m_fY);
    d.m_fY1 = std::max(d.m_fY1, r.m_fY + r.m_fH);
  }
}

// Calls f(line number, tokens) for every record "name x y : orientation" of a .pl file.
template <class F>
void ForEachPlRecord(const std::string& file, F f) {
  auto in = OpenIn(file);
  std::string line;
  for (int no = 1; std::getline(in, line); ++no) {
    auto tok = Tokens(line);
    if (tok.empty() || IsHeader(tok)) continue;
    if (tok.size() < 3) ThrowAt(file, no, "expected \"name x y : orientation\"");
    f(no, tok);
  }
}

void ReadPl(const std::string& file, SDesign& d) {
  ForEachPlRecord(file, [&](int no, const std::vector<std::string>& tok) {
    auto it = d.m_mIndex.find(tok[0]);
    if (it == d.m_mIndex.end()) ThrowAt(file, no, "unknown node " + tok[0]);
    SNode& n = d.m_vNodes[it->second];
    double x = Num(file, no, tok[1], "an x coordinate");
    double y = Num(file, no, tok[2], "a y coordinate");
    if (n.m_bFixed) {
      n.m_fX = x;
      n.m_fY = y;
      n.m_sX = tok[1];
      n.m_sY = tok[2];
      n.m_bPlaced = true;
    }
  });
  for (const auto& n : d.m_vNodes)
    if (n.m_bFixed && !n.m_bPlaced) throw CError(file + ": terminal " + n.m_name + " is not placed");
}

SDesign ReadDesign(const std::string& aux) {
  auto in = OpenIn(aux);
  std::string all, line;
  int firstLine = 0;
  for (int no = 1; std::getline(in, line); ++no) {
    if (line.find(':') != std::string::npos && !firstLine) firstLine = no;
    all += line + " ";
  }
  auto colon = all.find(':');
  if (colon == std::string::npos) ThrowAt(aux, 1, "expected \"RowBasedPlacement : <files>\"");
  std::map<std::string, std::string> files;
  for (const auto& f : Tokens(all.substr(colon + 1))) {
    auto dot = f.find_last_of('.');
    if (dot != std::string::npos) files[f.substr(dot)] = DirOf(aux) + f;
  }
  for (const char* ext : {".nodes", ".nets", ".scl", ".pl"})
    if (!files.count(ext)) ThrowAt(aux, firstLine, std::string("lists no ") + ext + " file");
  SDesign d;
  ReadNodes(files[".nodes"], d);
  ReadNets(files[".nets"], d);
  ReadScl(files[".scl"], d);
  ReadPl(files[".pl"], d);
  return d;
}

// ---------------------------------------------------------------- wirelength

// Half-perimeter wirelength with every pin at its node's centre.
double Hpwl(const SDesign& d, const std::vector<double>& cx, const std::vector<double>& cy) {
  double total = 0;
  for (const auto& net : d.m_vNets) {
    if (net.size() < 2) continue;
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (int v : net) {
      x0 = std::min(x0, cx[v]);
      x1 = std::max(x1, cx[v]);
      y0 = std::min(y0, cy[v]);
      y1 = std::max(y1, cy[v]);
    }
    total += (x1 - x0) + (y1 - y0);
  }
  return total;
}

// ---------------------------------------------------------------- global placement

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// How hard the global placement works. The defaults solve every system to a relative
// residual of 1e-6; the settings for large circuits stop each solve after a fixed number
// of conjugate-gradient iterations from the previous positions instead (most of the
// later solves need few: the anchors make the systems diagonally dominant) and store
// the matrices by rows, which multiplies them by a vector faster.
struct SGlobalSettings {
  bool m_bLarge = false;
  int m_iMaxIter = 0;       // 0: max(200, 2 sqrt(n) + 200)
  double m_fTol = 1e-6;     // relative residual
};

// Work done, for the summary on standard error.
struct SGlobalStats {
  int m_iSolves = 0;       // per axis
  long m_lIterations = 0;  // both axes
  double m_fBuild = 0, m_fSolve = 0, m_fSpread = 0;  // seconds
};

class CGlobalPlacer {
 public:
  CGlobalPlacer(const SDesign& d, const SGlobalSettings& set) : m_d(d), m_set(set) {
    int n = static_cast<int>(d.m_vNodes.size());
    m_vVar.assign(n, -1);
    for (int i = 0; i < n; ++i)
      if (!d.m_vNodes[i].m_bFixed) {
        m_vVar[i] = static_cast<int>(m_vCells.size());
        m_vCells.push_back(i);
      }
    m_vCx.assign(n, 0);
    m_vCy.assign(n, 0);
    for (int i = 0; i < n; ++i) {
      const SNode& nd = d.m_vNodes[i];
      if (nd.m_bFixed) {
        m_vCx[i] = nd.m_fX + nd.m_fW / 2;
        m_vCy[i] = nd.m_fY + nd.m_fH / 2;
      }
    }
    m_fRowH = d.m_vRows.front().m_fH;
    m_fEps = std::max(1e-3, m_fRowH * 0.05);
  }

  // Runs the global placement; leaves cell centres in cx, cy.
  void Run(std::vector<double>& cx, std::vector<double>& cy) {
    const double midX = (m_d.m_fX0 + m_d.m_fX1) / 2, midY = (m_d.m_fY0 + m_d.m_fY1) / 2;
    // Deterministic small offsets around the die centre break the symmetry of the
    // first bound-to-bound linearisation.
    unsigned long long s = 88172645463325252ULL;
    for (int c : m_vCells) {
      s ^= s << 13, s ^= s >> 7, s ^= s << 17;
      m_vCx[c] = midX + ((s % 2001) / 1000.0 - 1.0) * (m_d.m_fX1 - m_d.m_fX0) * 0.01;
      s ^= s << 13, s ^= s >> 7, s ^= s << 17;
      m_vCy[c] = midY + ((s % 2001) / 1000.0 - 1.0) * (m_d.m_fY1 - m_d.m_fY0) * 0.01;
    }
    if (m_vCells.empty()) {
      cx = m_vCx, cy = m_vCy;
      return;
    }
    for (int it = 0; it < 6; ++it) Solve(0.0);
    std::cerr << "corvane-place: quadratic placement, HPWL " << Hpwl(m_d, m_vCx, m_vCy) << "\n";

    std::vector<double> tx, ty;
    double best = 1e300;
    std::vector<double> bestX, bestY;
    const int rounds = 40;
    for (int it = 1; it <= rounds; ++it) {
      auto t0 = std::chrono::steady_clock::now();
      Spread(tx, ty);
      m_stats.m_fSpread += Seconds(t0);
      std::vector<double> sx = m_vCx, sy = m_vCy;
      for (size_t k = 0; k < m_vCells.size(); ++k) sx[m_vCells[k]] = tx[k], sy[m_vCells[k]] = ty[k];
      double upper = Hpwl(m_d, sx, sy);
      double lower = Hpwl(m_d, m_vCx, m_vCy);
      if (upper < best) best = upper, bestX = sx, bestY = sy;
      if (it % 5 == 0 || it == 1)
        std::cerr << "corvane-place: spreading round " << it << ", HPWL " << lower << " (solved) "
                  << upper << " (spread)\n";
      if (it > 8 && upper < lower * 1.08) break;
      m_vTx = tx, m_vTy = ty;
      Solve(0.01 * it * it);
    }
    cx = bestX, cy = bestY;
  }

  const SGlobalStats& Stats() const { return m_stats; }

  // One spreading step from given centres (no solve): every movable cell moves to its
  // target of the recursive bisection, which keeps the cells' order along each cut and
  // evens out the density, so that legalisation need not push cells far where a region
  // has grown (wider sized cells, added inverters).
  void SpreadOnly(std::vector<double>& cx, std::vector<double>& cy) {
    for (int c : m_vCells) m_vCx[c] = cx[c], m_vCy[c] = cy[c];
    std::vector<double> tx, ty;
    Spread(tx, ty);
    for (size_t k = 0; k < m_vCells.size(); ++k) cx[m_vCells[k]] = tx[k], cy[m_vCells[k]] = ty[k];
  }

 private:
  // Adds a 2-pin connection of weight w between nodes a and b to one axis.
  void Connect(std::vector<Eigen::Triplet<double>>& trip, Eigen::VectorXd& rhs, const std::vector<double>& c,
               int a, int b, double w) {
    int va = m_vVar[a], vb = m_vVar[b];
    if (va >= 0 && vb >= 0) {
      trip.emplace_back(va, va, w);
      trip.emplace_back(vb, vb, w);
      trip.emplace_back(va, vb, -w);
      trip.emplace_back(vb, va, -w);
    } else if (va >= 0) {
      trip.emplace_back(va, va, w);
      rhs[va] += w * c[b];
    } else if (vb >= 0) {
      trip.emplace_back(vb, vb, w);
      rhs[vb] += w * c[a];
    }
  }

  // One bound-to-bound solve per axis at the current positions; anchor weight
  // alpha per unit of inverse distance pulls cells toward the spread targets.
  void Solve(double alpha) {
    ++m_stats.m_iSolves;
    for (int axis = 0; axis < 2; ++axis) {
      auto t0 = std::chrono::steady_clock::now();
      std::vector<double>& c = axis == 0 ? m_vCx : m_vCy;
      const int n = static_cast<int>(m_vCells.size());
      std::vector<Eigen::Triplet<double>> trip;
      trip.reserve(m_nTriplets);  // as many as the last solve had: no regrowth
      Eigen::VectorXd rhs = Eigen::VectorXd::Zero(n);
      for (const auto& net : m_d.m_vNets) {
        const int p = static_cast<int>(net.size());
        if (p < 2) continue;
        int lo = net[0], hi = net[0];
        for (int v : net) {
          if (c[v] < c[lo]) lo = v;
          if (c[v] > c[hi]) hi = v;
        }
        if (lo == hi) hi = net[1];
        auto weight = [&](int a, int b) { return 2.0 / ((p - 1) * std::max(std::fabs(c[a] - c[b]), m_fEps)); };
        Connect(trip, rhs, c, lo, hi, weight(lo, hi));
        for (int v : net)
          if (v != lo && v != hi) {
            Connect(trip, rhs, c, v, lo, weight(v, lo));
            Connect(trip, rhs, c, v, hi, weight(v, hi));
          }
      }
      const std::vector<double>& t = axis == 0 ? m_vTx : m_vTy;
      const double mid = axis == 0 ? (m_d.m_fX0 + m_d.m_fX1) / 2 : (m_d.m_fY0 + m_d.m_fY1) / 2;
      for (int k = 0; k < n; ++k) {
        // A faint pull to the die centre keeps groups of cells without a path to a
        // pad from making the system singular.
        double w = 1e-6;
        trip.emplace_back(k, k, w);
        rhs[k] += w * mid;
        if (alpha > 0) {
          double wa = alpha / std::max(std::fabs(c[m_vCells[k]] - t[k]), m_fEps);
          trip.emplace_back(k, k, wa);
          rhs[k] += wa * t[k];
        }
      }
      m_nTriplets = trip.size();
      Eigen::VectorXd x0(n);
      for (int k = 0; k < n; ++k) x0[k] = c[m_vCells[k]];
      Eigen::VectorXd x = m_set.m_bLarge ? SolveCg<Eigen::SparseMatrix<double, Eigen::RowMajor>>(trip, rhs, x0, t0)
                                         : SolveCg<Eigen::SparseMatrix<double>>(trip, rhs, x0, t0);
      for (int k = 0; k < n; ++k)
        if (std::isfinite(x[k])) c[m_vCells[k]] = x[k];
    }
  }

  template <class Matrix>
  Eigen::VectorXd SolveCg(std::vector<Eigen::Triplet<double>>& trip, const Eigen::VectorXd& rhs,
                          const Eigen::VectorXd& x0, std::chrono::steady_clock::time_point t0) {
    const int n = static_cast<int>(rhs.size());
    Matrix A(n, n);
    A.setFromTriplets(trip.begin(), trip.end());
    std::vector<Eigen::Triplet<double>>().swap(trip);
    auto t1 = std::chrono::steady_clock::now();
    m_stats.m_fBuild += std::chrono::duration<double>(t1 - t0).count();
    Eigen::ConjugateGradient<Matrix, Eigen::Lower | Eigen::Upper> cg;
    cg.setTolerance(m_set.m_fTol);
    cg.setMaxIterations(m_set.m_iMaxIter > 0 ? m_set.m_iMaxIter
                                             : std::max(200, 2 * static_cast<int>(std::sqrt(n)) + 200));
    cg.compute(A);
    Eigen::VectorXd x = cg.solveWithGuess(rhs, x0);
    const long iters = cg.iterations();
    m_stats.m_lIterations += iters;
    m_stats.m_fSolve += Seconds(t1);
    return x;
  }

  // Recursive bisection spreading: cells (indices into m_vCells) in [b, e) go into
  // the region [x0, x1] x rows [r0, r1). A cut between rows gives each side cells in
  // order of y, as much cell width as its rows hold; a cut across the rows splits the
  // cells in order of x into halves of equal width and puts the cut line where both
  // sides have the region's density.
  void SpreadRec(std::vector<int>& ord, int b, int e, double x0, double x1, int r0, int r1,
                 std::vector<double>& tx, std::vector<double>& ty) {
    if (b >= e) return;
    const auto& rows = m_d.m_vRows;
    auto w = [&](int k) { return m_d.m_vNodes[m_vCells[k]].m_fW; };
    if (r1 - r0 == 1) {
      // One row: cells in x order, spaced evenly across the region.
      std::stable_sort(ord.begin() + b, ord.begin() + e,
                       [&](int p, int q) { return m_vKx[p] < m_vKx[q]; });
      double total = 0;
      for (int i = b; i < e; ++i) total += w(ord[i]);
      double gap = (x1 - x0 - total) / (e - b);
      double x = x0 + gap / 2;
      for (int i = b; i < e; ++i) {
        tx[ord[i]] = x + w(ord[i]) / 2;
        ty[ord[i]] = rows[r0].m_fY + rows[r0].m_fH / 2;
        x += w(ord[i]) + gap;
      }
      return;
    }
    const double height = rows[r1 - 1].m_fY + rows[r1 - 1].m_fH - rows[r0].m_fY;
    // Regions are cut across the rows only while they are more than twice as wide as
    // tall: one-row leaves then hold enough cells that rounding whole cells into rows
    // does not overfill them.
    const bool cutY = 2 * height >= (x1 - x0) || e - b == 1;
    double ratio;
    int rm = 0;
    double xm = 0;
    if (cutY) {
      rm = (r0 + r1) / 2;
      ratio = static_cast<double>(rm - r0) / (r1 - r0);
      std::stable_sort(ord.begin() + b, ord.begin() + e,
                       [&](int p, int q) { return m_vKy[p] < m_vKy[q]; });
    } else {
      xm = (x0 + x1) / 2;
      ratio = 0.5;
      std::stable_sort(ord.begin() + b, ord.begin() + e,
                       [&](int p, int q) { return m_vKx[p] < m_vKx[q]; });
    }
    double total = 0;
    for (int i = b; i < e; ++i) total += w(ord[i]);
    double acc = 0;
    int m = b;
    while (m < e && acc + w(ord[m]) / 2 <= ratio * total) acc += w(ord[m++]);
    if (cutY) {
      SpreadRec(ord, b, m, x0, x1, r0, rm, tx, ty);
      SpreadRec(ord, m, e, x0, x1, rm, r1, tx, ty);
    } else {
      // The cut follows the cells: both halves get the density of the region, so the
      // rounding of whole cells to halves does not pile up in the leaves.
      if (total > 0) xm = x0 + (x1 - x0) * acc / total;
      SpreadRec(ord, b, m, x0, xm, r0, r1, tx, ty);
      SpreadRec(ord, m, e, xm, x1, r0, r1, tx, ty);
    }
  }

  void Spread(std::vector<double>& tx, std::vector<double>& ty) {
    const int n = static_cast<int>(m_vCells.size());
    tx.assign(n, 0);
    ty.assign(n, 0);
    std::vector<int> ord(n);
    std::iota(ord.begin(), ord.end(), 0);
    // The sort keys by variable index, contiguous.
    m_vKx.resize(n), m_vKy.resize(n);
    for (int k = 0; k < n; ++k) m_vKx[k] = m_vCx[m_vCells[k]], m_vKy[k] = m_vCy[m_vCells[k]];
    SpreadRec(ord, 0, n, m_d.m_fX0, m_d.m_fX1, 0, static_cast<int>(m_d.m_vRows.size()), tx, ty);
  }

  const SDesign& m_d;
  SGlobalSettings m_set;
  SGlobalStats m_stats;
  size_t m_nTriplets = 0;  // triplets of the last solve
  std::vector<int> m_vVar;    // node -> variable index, -1 for fixed nodes
  std::vector<int> m_vCells;  // variable index -> node
  std::vector<double> m_vCx, m_vCy;
  std::vector<double> m_vTx, m_vTy;  // spread targets per variable
  std::vector<double> m_vKx, m_vKy;  // cell centres per variable while spreading
  double m_fRowH = 1, m_fEps = 0.1;
};

// ---------------------------------------------------------------- legalisation

// Abacus row legaliser in site units: a row keeps its cells in x order, grouped in
// clusters of abutting cells; a cluster sits at the integer site nearest to the
// least-squares position of its cells (q / e), clamped into the row.
class CLegalizer {
 public:
  explicit CLegalizer(const SDesign& d) : m_d(d), m_vRowCells(d.m_vRows.size()), m_vClusters(d.m_vRows.size()),
                                          m_vUsed(d.m_vRows.size(), 0) {}

  // tx, ty: target lower-left corners of every node (fixed nodes ignored). Fills lx, ly.
  void Run(const std::vector<double>& tx, const std::vector<double>& ty, std::vector<double>& lx,
           std::vector<double>& ly) {
    const int n = static_cast<int>(m_d.m_vNodes.size());
    std::vector<int> order;
    for (int i = 0; i < n; ++i)
      if (!m_d.m_vNodes[i].m_bFixed) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return tx[a] < tx[b]; });
    m_vSites.assign(n, 0);
    m_vRowOf.assign(n, -1);
    m_vTarget.assign(n, 0);
    for (int c : order) Place(c, tx[c], ty[c]);
    lx.assign(n, 0);
    ly.assign(n, 0);
    for (size_t r = 0; r < m_vClusters.size(); ++r) {
      const SRow& row = m_d.m_vRows[r];
      for (const auto& cl : m_vClusters[r]) {
        long x = cl.m_iX;
        for (int k = cl.m_iFirst; k < cl.m_iFirst + cl.m_iCount; ++k) {
          int c = m_vRowCells[r][k];
          lx[c] = row.m_fOrigin + x * row.m_fSite;
          ly[c] = row.m_fY;
          x += m_vSites[c];
        }
      }
    }
  }

 private:
  struct SCluster {
    int m_iFirst = 0, m_iCount = 0;
    double m_fE = 0, m_fQ = 0;  // sum of weights, sum of weight * (target - offset)
    long m_iW = 0;              // width in sites
    long m_iX = 0;              // position in sites
  };

  long Clamp(double q, double e, long w, long sites) const {
    long x = std::lround(q / e);
    return std::max(0L, std::min(x, sites - w));
  }

  // Position (in sites) the cell would get as the last cell of row r.
  long Trial(int r, double t, long w) const {
    const auto& cls = m_vClusters[r];
    const long sites = m_d.m_vRows[r].m_iSites;
    double e = 1, q = t;
    long cw = w;
    long x = Clamp(q, e, cw, sites);
    for (int k = static_cast<int>(cls.size()) - 1; k >= 0; --k) {
      const SCluster& p = cls[k];
      if (p.m_iX + p.m_iW <= x) break;
      // Merge into the predecessor: the new part sits p.m_iW sites after its start.
      q = p.m_fQ + q - e * p.m_iW;
      e += p.m_fE;
      cw += p.m_iW;
      x = Clamp(q, e, cw, sites);
    }
    return x + cw - w;
  }

  void Commit(int r, int c, double t, long w) {
    auto& cls = m_vClusters[r];
    const long sites = m_d.m_vRows[r].m_iSites;
    m_vRowCells[r].push_back(c);
    SCluster nc;
    nc.m_iFirst = static_cast<int>(m_vRowCells[r].size()) - 1;
    nc.m_iCount = 1;
    nc.m_fE = 1;
    nc.m_fQ = t;
    nc.m_iW = w;
    nc.m_iX = Clamp(t, 1, w, sites);
    cls.push_back(nc);
    while (cls.size() > 1) {
      SCluster& cur = cls.back();
      SCluster& prev = cls[cls.size() - 2];
      if (prev.m_iX + prev.m_iW <= cur.m_iX) break;
      prev.m_fQ += cur.m_fQ - cur.m_fE * prev.m_iW;
      prev.m_fE += cur.m_fE;
      prev.m_iW += cur.m_iW;
      prev.m_iCount += cur.m_iCount;
      prev.m_iX = Clamp(prev.m_fQ, prev.m_fE, prev.m_iW, sites);
      cls.pop_back();
    }
    m_vUsed[r] += w;
  }

  void Place(int c, double x, double y) {
    const SNode& nd = m_d.m_vNodes[c];
    const auto& rows = m_d.m_vRows;
    const int nr = static_cast<int>(rows.size());
    // Nearest row by lower edge.
    int home = static_cast<int>(std::upper_bound(rows.begin(), rows.end(), y,
                                                 [](double v, const SRow& r) { return v < r.m_fY; }) -
                                rows.begin()) - 1;
    home = std::max(0, std::min(home, nr - 1));
    if (home + 1 < nr && std::fabs(rows[home + 1].m_fY - y) < std::fabs(rows[home].m_fY - y)) ++home;
    double best = 1e300;
    int bestRow = -1;
    double bestT = 0;
    long bestW = 0;
    for (int dist = 0; dist < nr; ++dist) {
      bool any = false;
      for (int r : {home - dist, home + dist}) {
        if (r < 0 || r >= nr || (dist == 0 && r != home)) continue;
        if (dist > 0 && r == home) continue;
        any = true;
        double dy = std::fabs(rows[r].m_fY - y);
        if (dy >= best) continue;
        const SRow& row = rows[r];
        long w = static_cast<long>(std::ceil(nd.m_fW / row.m_fSite - 1e-9));
        if (m_vUsed[r] + w > row.m_iSites) continue;
        double t = (x - row.m_fOrigin) / row.m_fSite;
        long px = Trial(r, t, w);
        double cost = std::fabs(px - t) * row.m_fSite + dy;
        if (cost < best) best = cost, bestRow = r, bestT = t, bestW = w;
      }
      if (!any) break;
      if (dist > 0 && std::min(std::fabs(rows[std::max(0, home - dist)].m_fY - y),
                               std::fabs(rows[std::min(nr - 1, home + dist)].m_fY - y)) >= best)
        break;
    }
    if (bestRow < 0)
      throw CError("cell " + nd.m_name + " does not fit into any row: the rows are full");
    m_vSites[c] = bestW;
    m_vRowOf[c] = bestRow;
    Commit(bestRow, c, bestT, bestW);
  }

  const SDesign& m_d;
  std::vector<std::vector<int>> m_vRowCells;
  std::vector<std::vector<SCluster>> m_vClusters;
  std::vector<long> m_vUsed;
  std::vector<long> m_vSites;
  std::vector<int> m_vRowOf;
  std::vector<double> m_vTarget;
};

// ---------------------------------------------------------------- detailed placement

// Swaps neighbouring cells of a row where that shortens the nets they touch. The pair
// keeps its span (the left cell's start to the right cell's end, gap included), so the
// placement stays legal. A few passes over every row, left to right.
void SwapNeighbours(const SDesign& d, std::vector<double>& lx, const std::vector<double>& ly, int passes) {
  const int n = static_cast<int>(d.m_vNodes.size());
  std::vector<std::vector<int>> netsOf(n);
  for (size_t k = 0; k < d.m_vNets.size(); ++k)
    if (d.m_vNets[k].size() >= 2)
      for (int v : d.m_vNets[k]) netsOf[v].push_back(static_cast<int>(k));
  auto cxOf = [&](int v) { return lx[v] + d.m_vNodes[v].m_fW / 2; };
  auto cyOf = [&](int v) { return ly[v] + d.m_vNodes[v].m_fH / 2; };
  std::vector<double> fx(n), fy(n);
  for (int v = 0; v < n; ++v) {
    const SNode& nd = d.m_vNodes[v];
    fx[v] = nd.m_bFixed ? nd.m_fX + nd.m_fW / 2 : cxOf(v);
    fy[v] = nd.m_bFixed ? nd.m_fY + nd.m_fH / 2 : cyOf(v);
  }
  auto netLen = [&](int k) {
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (int v : d.m_vNets[k]) {
      x0 = std::min(x0, fx[v]), x1 = std::max(x1, fx[v]);
      y0 = std::min(y0, fy[v]), y1 = std::max(y1, fy[v]);
    }
    return (x1 - x0) + (y1 - y0);
  };
  std::map<double, std::vector<int>> rows;
  for (int v = 0; v < n; ++v)
    if (!d.m_vNodes[v].m_bFixed) rows[ly[v]].push_back(v);
  std::vector<int> nets;
  for (int pass = 0; pass < passes; ++pass) {
    for (auto& entry : rows) {
      auto& cells = entry.second;
      std::stable_sort(cells.begin(), cells.end(), [&](int a, int b) { return lx[a] < lx[b]; });
      for (size_t i = 0; i + 1 < cells.size(); ++i) {
        int a = cells[i], b = cells[i + 1];
        nets = netsOf[a];
        nets.insert(nets.end(), netsOf[b].begin(), netsOf[b].end());
        std::sort(nets.begin(), nets.end());
        nets.erase(std::unique(nets.begin(), nets.end()), nets.end());
        double before = 0;
        for (int k : nets) before += netLen(k);
        const double xa = lx[a], xb = lx[b];
        const double end = xb + d.m_vNodes[b].m_fW;
        lx[b] = xa;
        lx[a] = end - d.m_vNodes[a].m_fW;
        fx[a] = cxOf(a), fx[b] = cxOf(b);
        double after = 0;
        for (int k : nets) after += netLen(k);
        if (after < before - 1e-9) {
          std::swap(cells[i], cells[i + 1]);
        } else {
          lx[a] = xa, lx[b] = xb;
          fx[a] = cxOf(a), fx[b] = cxOf(b);
        }
      }
    }
  }
}

// ---------------------------------------------------------------- output

void WritePl(const std::string& path, const SDesign& d, const std::vector<double>& lx,
             const std::vector<double>& ly, double hpwl) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp);
    if (!out) throw CError(path + ": cannot write file");
    char buf[64];
    // Four header lines, each well under 100 characters.
    out << "UCLA pl 1.0\n";
    out << "# placed by corvane-place\n";
    std::snprintf(buf, sizeof buf, "%.6g", hpwl);
    out << "# half-perimeter wirelength " << buf << "\n";
    out << "\n";
    for (size_t i = 0; i < d.m_vNodes.size(); ++i) {
      const SNode& n = d.m_vNodes[i];
      if (n.m_bFixed) {
        out << n.m_name << "\t" << n.m_sX << "\t" << n.m_sY << " : N\n";
      } else {
        std::snprintf(buf, sizeof buf, "%.10g\t%.10g", lx[i], ly[i]);
        out << n.m_name << "\t" << buf << " : N\n";
      }
    }
    if (!out.flush()) throw CError(path + ": cannot write file");
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) throw CError(path + ": cannot write file");
}

// ---------------------------------------------------------------- incremental start

// Starts from an earlier placement of (most of) the same cells, such as the one made
// before buffering and sizing: every node named in the earlier .pl keeps its place,
// scaled from the extent of the movable ones there to this core (the die grows with the
// added width). That holds for the terminals too: the pads of the earlier placement,
// scaled, replace those of this design's .pl, because the cells were placed for them
// (the pad slots of a new die are a new random scatter). Names the design lacks are
// passed over. Every other movable node (an added inverter) starts at the mean centre
// of its placed net neighbours, in sweeps that use only places from earlier sweeps, so
// the leaves of an inverter tree are placed among their sinks first and each level
// above among the level below. A node no sweep reaches starts at the core's centre.
// Fills the centres cx, cy.
void StartFrom(const std::string& file, SDesign& d, std::vector<double>& cx, std::vector<double>& cy,
               int& kept, int& added) {
  const int n = static_cast<int>(d.m_vNodes.size());
  std::vector<char> placed(n, 0);
  std::vector<double> ox(n, 0), oy(n, 0);
  ForEachPlRecord(file, [&](int no, const std::vector<std::string>& tok) {
    double x = Num(file, no, tok[1], "an x coordinate");
    double y = Num(file, no, tok[2], "a y coordinate");
    auto it = d.m_mIndex.find(tok[0]);
    if (it == d.m_mIndex.end()) return;
    ox[it->second] = x, oy[it->second] = y;
    placed[it->second] = 1;
  });
  double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
  for (int v = 0; v < n; ++v)
    if (placed[v] && !d.m_vNodes[v].m_bFixed) {
      const SNode& nd = d.m_vNodes[v];
      x0 = std::min(x0, ox[v]), x1 = std::max(x1, ox[v] + nd.m_fW);
      y0 = std::min(y0, oy[v]), y1 = std::max(y1, oy[v] + nd.m_fH);
    }
  const double sx = x1 > x0 ? (d.m_fX1 - d.m_fX0) / (x1 - x0) : 1;
  const double sy = y1 > y0 ? (d.m_fY1 - d.m_fY0) / (y1 - y0) : 1;
  kept = added = 0;
  for (int v = 0; v < n; ++v) {
    SNode& nd = d.m_vNodes[v];
    if (nd.m_bFixed) {
      if (placed[v]) {
        nd.m_fX = d.m_fX0 + (ox[v] - x0) * sx;
        nd.m_fY = d.m_fY0 + (oy[v] - y0) * sy;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.10g", nd.m_fX);
        nd.m_sX = buf;
        std::snprintf(buf, sizeof buf, "%.10g", nd.m_fY);
        nd.m_sY = buf;
      }
      cx[v] = nd.m_fX + nd.m_fW / 2, cy[v] = nd.m_fY + nd.m_fH / 2;
      placed[v] = 1;
    } else if (placed[v]) {
      cx[v] = d.m_fX0 + (ox[v] - x0) * sx + nd.m_fW / 2;
      cy[v] = d.m_fY0 + (oy[v] - y0) * sy + nd.m_fH / 2;
      ++kept;
    }
  }
  std::vector<std::vector<int>> netsOf(n);
  for (size_t k = 0; k < d.m_vNets.size(); ++k)
    for (int v : d.m_vNets[k]) netsOf[v].push_back(static_cast<int>(k));
  std::vector<int> todo;
  for (int v = 0; v < n; ++v)
    if (!placed[v]) todo.push_back(v);
  std::vector<int> now;
  while (!todo.empty()) {
    now.clear();
    std::vector<int> later;
    for (int v : todo) {
      double sumX = 0, sumY = 0;
      int cnt = 0;
      for (int k : netsOf[v])
        for (int u : d.m_vNets[k])
          if (u != v && placed[u]) sumX += cx[u], sumY += cy[u], ++cnt;
      if (cnt > 0) {
        cx[v] = sumX / cnt, cy[v] = sumY / cnt;
        now.push_back(v);
      } else {
        later.push_back(v);
      }
    }
    if (now.empty()) break;
    for (int v : now) placed[v] = 1;
    added += static_cast<int>(now.size());
    todo.swap(later);
  }
  for (int v : todo) {
    cx[v] = (d.m_fX0 + d.m_fX1) / 2, cy[v] = (d.m_fY0 + d.m_fY1) / 2;
    ++added;
  }
}

// ---------------------------------------------------------------- driver

// Movable cells above which the global placement uses the settings for large circuits.
constexpr int kLargeCells = 100000;

const char* const kHelp =
    "usage: corvane-place [--random | --from <earlier.pl>] [--large | --small] <ckt.bench.aux> [out.pl]\n"
    "\n"
    "Places the movable nodes of a Bookshelf design into its rows and writes out.pl (default:\n"
    "beside the .aux file). Standard output: the half-perimeter wirelength before and after\n"
    "legalisation and after the neighbour swaps; progress and the time of each phase on\n"
    "standard error.\n"
    "\n"
    "  --random      random legal placement (no swaps), a baseline for the wirelength\n"
    "  --from FILE   no global placement: start from an earlier placement of the same\n"
    "                cells (such as the one before buffering and sizing), scaled to this\n"
    "                core, its pads included (they replace the pads of the .pl); cells it\n"
    "                lacks start at the mean of their placed neighbours; then one\n"
    "                spreading step, legalisation and the swaps\n"
    "  --large       global placement with the settings for large circuits: at most 100\n"
    "                conjugate-gradient iterations per solve, matrices stored by rows;\n"
    "                the default above 100000 movable cells\n"
    "  --small       the default settings whatever the size: every solve to a relative\n"
    "                residual of 1e-6, at most max(200, 2 sqrt(n) + 200) iterations\n";

int Run(int argc, char** argv) {
  const char* usage =
      "usage: corvane-place [--random | --from <earlier.pl>] [--large | --small] <ckt.bench.aux> [out.pl]";
  bool random = false;
  int large = -1;  // -1: by the number of movable cells
  std::string from;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--random") {
      random = true;
    } else if (a == "--large" || a == "--small") {
      large = a == "--large";
    } else if (a == "--from") {
      if (i + 1 >= argc) throw CError(usage, 2);
      from = argv[++i];
    } else if (a == "-h" || a == "--help") {
      std::cout << kHelp;
      return 0;
    } else {
      args.push_back(a);
    }
  }
  if (args.empty() || args.size() > 2 || (!args.empty() && args[0].rfind("-", 0) == 0) ||
      (random && !from.empty()))
    throw CError(usage, 2);
  const std::string aux = args[0];
  const std::string outPath = args.size() > 1 ? args[1] : DirOf(aux) + "out.pl";

  auto t0 = std::chrono::steady_clock::now();
  SDesign d = ReadDesign(aux);
  const double tRead = Seconds(t0);
  const int n = static_cast<int>(d.m_vNodes.size());
  int movable = 0;
  for (const auto& nd : d.m_vNodes) movable += !nd.m_bFixed;
  std::cerr << "corvane-place: " << n << " nodes, " << d.m_vNets.size() << " nets, " << d.m_vRows.size()
            << " rows\n";
  std::vector<double> cx(n), cy(n);
  t0 = std::chrono::steady_clock::now();
  std::string how;
  if (random) {
    std::mt19937 gen(12345);
    std::uniform_real_distribution<double> ux(d.m_fX0, d.m_fX1), uy(d.m_fY0, d.m_fY1);
    for (int i = 0; i < n; ++i) {
      const SNode& nd = d.m_vNodes[i];
      if (nd.m_bFixed) {
        cx[i] = nd.m_fX + nd.m_fW / 2, cy[i] = nd.m_fY + nd.m_fH / 2;
      } else {
        cx[i] = ux(gen);
        cy[i] = uy(gen);
      }
    }
    how = "random start";
  } else if (!from.empty()) {
    int kept = 0, added = 0;
    StartFrom(from, d, cx, cy, kept, added);
    SGlobalSettings set;
    CGlobalPlacer(d, set).SpreadOnly(cx, cy);
    std::cerr << "corvane-place: " << kept << " cells keep their place from " << from << ", " << added
              << " start beside their neighbours\n";
    how = "start from " + from;
  } else {
    SGlobalSettings set;
    set.m_bLarge = large == 1 || (large == -1 && movable > kLargeCells);
    if (set.m_bLarge) {
      set.m_iMaxIter = 100;
      std::cerr << "corvane-place: settings for large circuits (" << movable << " movable cells)\n";
    }
    CGlobalPlacer gp(d, set);
    gp.Run(cx, cy);
    const SGlobalStats& st = gp.Stats();
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "global placement (%d solves per axis, %ld CG iterations; matrices %.1f s, solving %.1f s, "
                  "spreading %.1f s)",
                  st.m_iSolves, st.m_lIterations, st.m_fBuild, st.m_fSolve, st.m_fSpread);
    how = buf;
  }
  const double tGlobal = Seconds(t0);
  const double before = Hpwl(d, cx, cy);
  t0 = std::chrono::steady_clock::now();
  std::vector<double> tx(n), ty(n);
  for (int i = 0; i < n; ++i) tx[i] = cx[i] - d.m_vNodes[i].m_fW / 2, ty[i] = cy[i] - d.m_vNodes[i].m_fH / 2;
  std::vector<double> lx, ly;
  CLegalizer(d).Run(tx, ty, lx, ly);
  auto centres = [&]() {
    for (int i = 0; i < n; ++i) {
      const SNode& nd = d.m_vNodes[i];
      if (nd.m_bFixed) continue;
      cx[i] = lx[i] + nd.m_fW / 2;
      cy[i] = ly[i] + nd.m_fH / 2;
    }
    return Hpwl(d, cx, cy);
  };
  const double after = centres();
  const double tLegal = Seconds(t0);
  std::cout << "HPWL before legalisation: " << before << "\n";
  std::cout << "HPWL after legalisation: " << after << "\n";
  double final = after;
  t0 = std::chrono::steady_clock::now();
  if (!random) {
    SwapNeighbours(d, lx, ly, 3);
    final = centres();
    std::cout << "HPWL after neighbour swaps: " << final << "\n";
  }
  const double tSwap = Seconds(t0);
  t0 = std::chrono::steady_clock::now();
  WritePl(outPath, d, lx, ly, final);
  char buf[400];
  std::snprintf(buf, sizeof buf,
                "corvane-place: times: reading %.1f s, %s %.1f s, legalisation %.1f s, swaps %.1f s, writing %.1f s\n",
                tRead, how.c_str(), tGlobal, tLegal, tSwap, Seconds(t0));
  std::cerr << buf;
  std::cerr << "corvane-place: wrote " << outPath << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const CError& e) {
    std::cerr << "corvane-place: " << e.what() << "\n";
    return e.Status();
  } catch (const std::exception& e) {
    std::cerr << "corvane-place: " << e.what() << "\n";
    return 1;
  }
}
