// corvane-route: rectilinear Steiner routing trees for the router net file that
// "corvane <ckt> -C -router" writes.
//
//   corvane-route <ckt.net> [ckt.tre]
//
// Reads every "NET" block (one "Source" line, any number of "Sink" lines, "ENDNET")
// and writes one tree per net:
//
//   TREE <net>
//   Pin <id> source <x> <y> 0
//   Pin <id> sink <x> <y> <parent id>      one per Sink line, in the net file's order
//   Pin <id> steiner <x> <y> <parent id>   Steiner points and bends
//   ENDTREE
//
// Coordinates are integers in units of 0.0001 placement units; ids are positive, the
// source is 1 and the sinks follow in the order of their Sink lines (the tree reader
// matches sink lines to pins by that order); every edge is horizontal or vertical, so
// bends are nodes of their own. Pins at one location share a point: the first pin is
// the point's node and the others hang below it on zero-length edges.
//
// Construction: a Steiner variant of Prim's algorithm grows the tree from the source,
// each step joining the unconnected pin nearest to any point of the tree (a node or
// anywhere on a wire) by an L-shaped path, splitting the wire it lands on. O(n^2) per
// net of n pins. For nets of at most 9 distinct points, Steiner points are first chosen
// from the Hanan grid by iterated 1-Steiner: a candidate is kept while it shortens the
// tree. Deterministic: ties go to the lower index.
//
// Standard output: the total wirelength and the sum of the nets' half-perimeters, in
// placement units. Errors name the file and line and end with status 1 (2 for a
// wrong command line); the output file is written only on success.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/error.h"

namespace {

using Coord = std::int64_t;  // 0.0001 placement units

struct SPt {
  Coord x = 0, y = 0;
  bool operator==(const SPt& o) const { return x == o.x && y == o.y; }
  bool operator<(const SPt& o) const { return x != o.x ? x < o.x : y < o.y; }
};

Coord Dist(const SPt& a, const SPt& b) { return std::llabs(a.x - b.x) + std::llabs(a.y - b.y); }

struct SPin {
  std::string m_name;
  SPt m_pt;
};

struct SNet {
  std::string m_name;
  int m_iLine = 0;
  bool m_bHasSource = false;
  SPin m_source;
  std::vector<SPin> m_vSinks;
};

// ---------------------------------------------------------------- reading

Coord ParseCoord(const std::string& file, int line, const std::string& text, const char* what) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 1e14)
    ThrowAt(file, line, std::string("expected ") + what + ", found \"" + text + "\"");
  return static_cast<Coord>(std::llround(v * 10000.0));
}

std::vector<SNet> ReadNets(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw CError(file + ": cannot open file");
  // A directory opens as a stream and reads as an empty file.
  if (std::filesystem::is_directory(file)) throw CError(file + ": is a directory; expected a file");
  std::vector<SNet> nets;
  std::string line;
  bool open = false;
  for (int no = 1; std::getline(in, line); ++no) {
    std::istringstream ss(line);
    std::vector<std::string> tok;
    for (std::string t; ss >> t;) tok.push_back(t);
    if (tok.empty() || tok[0][0] == '#' || tok[0] == "Circuit") continue;
    if (tok[0] == "NET") {
      if (open) ThrowAt(file, no, "expected \"ENDNET\" before the next \"NET\"");
      if (tok.size() < 2) ThrowAt(file, no, "expected \"NET <name>\"");
      nets.emplace_back();
      nets.back().m_name = tok[1];
      nets.back().m_iLine = no;
      open = true;
    } else if (tok[0] == "Source" || tok[0] == "Sink") {
      if (!open) ThrowAt(file, no, "expected \"NET <name>\" before \"" + tok[0] + "\"");
      if (tok.size() < 4) ThrowAt(file, no, "expected \"" + tok[0] + " <name> <x> <y> ...\"");
      SPin pin;
      pin.m_name = tok[1];
      pin.m_pt.x = ParseCoord(file, no, tok[2], "an x coordinate");
      pin.m_pt.y = ParseCoord(file, no, tok[3], "a y coordinate");
      SNet& net = nets.back();
      if (tok[0] == "Source") {
        if (net.m_bHasSource) ThrowAt(file, no, "net " + net.m_name + " has a second \"Source\"");
        net.m_bHasSource = true;
        net.m_source = pin;
      } else {
        net.m_vSinks.push_back(pin);
      }
    } else if (tok[0] == "ENDNET") {
      if (!open) ThrowAt(file, no, "\"ENDNET\" without \"NET\"");
      open = false;
    } else {
      ThrowAt(file, no, "expected \"NET\", \"Source\", \"Sink\" or \"ENDNET\", found \"" + tok[0] + "\"");
    }
  }
  if (open) ThrowAt(file, nets.back().m_iLine, "net " + nets.back().m_name + " is not closed by \"ENDNET\"");
  return nets;
}

// ---------------------------------------------------------------- Steiner trees

// A rectilinear tree over points: every edge joins two points on one horizontal or
// vertical line. Points 0 .. nTerm-1 are the terminals (point 0 the root).
struct STree {
  std::vector<SPt> m_vPts;
  std::vector<std::pair<int, int>> m_vEdges;
  Coord Length() const {
    Coord len = 0;
    for (const auto& e : m_vEdges) len += Dist(m_vPts[e.first], m_vPts[e.second]);
    return len;
  }
};

// Nearest point to t on the axis-parallel segment a-b.
SPt NearestOn(const SPt& a, const SPt& b, const SPt& t) {
  SPt p;
  p.x = std::min(std::max(t.x, std::min(a.x, b.x)), std::max(a.x, b.x));
  p.y = std::min(std::max(t.y, std::min(a.y, b.y)), std::max(a.y, b.y));
  return p;
}

// Steiner-Prim over the points in pts (all of which must be joined), grown from pts[0].
// Extra points (index >= nMust) are optional Steiner points: any that end up as leaves
// are pruned afterwards.
STree SteinerPrim(const std::vector<SPt>& pts, size_t nMust) {
  STree t;
  const size_t n = pts.size();
  t.m_vPts = pts;
  std::vector<char> in(n, 0);
  std::vector<Coord> dist(n);
  in[0] = 1;
  for (size_t i = 1; i < n; ++i) dist[i] = Dist(pts[i], pts[0]);
  auto relax = [&](const SPt& a, const SPt& b) {
    for (size_t i = 0; i < n; ++i)
      if (!in[i]) dist[i] = std::min(dist[i], Dist(pts[i], NearestOn(a, b, pts[i])));
  };
  for (size_t step = 1; step < n; ++step) {
    size_t k = 0;
    Coord best = std::numeric_limits<Coord>::max();
    for (size_t i = 1; i < n; ++i)
      if (!in[i] && dist[i] < best) best = dist[i], k = i;
    const SPt& q = pts[k];
    // Where to land: a wire of the tree, or the root while there is no wire yet.
    int node = 0;
    SPt land = pts[0];
    int seg = -1;
    Coord bd = Dist(q, pts[0]);
    for (size_t s = 0; s < t.m_vEdges.size(); ++s) {
      const SPt& a = t.m_vPts[t.m_vEdges[s].first];
      const SPt& b = t.m_vPts[t.m_vEdges[s].second];
      SPt p = NearestOn(a, b, q);
      Coord d = Dist(p, q);
      if (d < bd) bd = d, land = p, seg = static_cast<int>(s);
    }
    if (seg >= 0) {
      auto [a, b] = t.m_vEdges[seg];
      if (land == t.m_vPts[a]) {
        node = a;
      } else if (land == t.m_vPts[b]) {
        node = b;
      } else {
        node = static_cast<int>(t.m_vPts.size());
        t.m_vPts.push_back(land);
        t.m_vEdges[seg] = {a, node};
        t.m_vEdges.push_back({node, b});
      }
    }
    in[k] = 1;
    const int kk = static_cast<int>(k);
    if (land.x == q.x || land.y == q.y) {
      t.m_vEdges.push_back({node, kk});
      relax(land, q);
    } else {
      // The first leg leaves the landing point along x: the landing point is the
      // tree's nearest to q, so no wire leaves it toward q and the legs overlap none.
      SPt bend{q.x, land.y};
      int bn = static_cast<int>(t.m_vPts.size());
      t.m_vPts.push_back(bend);
      t.m_vEdges.push_back({node, bn});
      t.m_vEdges.push_back({bn, kk});
      relax(land, bend);
      relax(bend, q);
    }
  }
  // Prune optional points that became leaves or carry nothing.
  if (nMust < n) {
    bool changed = true;
    while (changed) {
      changed = false;
      std::vector<int> deg(t.m_vPts.size(), 0);
      for (const auto& e : t.m_vEdges) ++deg[e.first], ++deg[e.second];
      for (size_t e = 0; e < t.m_vEdges.size(); ++e) {
        int a = t.m_vEdges[e].first, b = t.m_vEdges[e].second;
        auto optional = [&](int v) { return static_cast<size_t>(v) >= nMust && deg[v] == 1; };
        if (optional(a) || optional(b)) {
          t.m_vEdges.erase(t.m_vEdges.begin() + static_cast<long>(e));
          changed = true;
          break;
        }
      }
    }
  }
  return t;
}

// Iterated 1-Steiner over the Hanan grid of the terminals, with SteinerPrim as cost.
STree Route(const std::vector<SPt>& terms) {
  STree best = SteinerPrim(terms, terms.size());
  if (terms.size() < 3 || terms.size() > 9) return best;
  std::vector<Coord> xs, ys;
  for (const auto& p : terms) xs.push_back(p.x), ys.push_back(p.y);
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::vector<SPt> pts = terms;
  Coord bestLen = best.Length();
  for (;;) {
    Coord roundLen = bestLen;
    SPt pick{};
    bool found = false;
    for (Coord x : xs)
      for (Coord y : ys) {
        SPt c{x, y};
        if (std::find(pts.begin(), pts.end(), c) != pts.end()) continue;
        std::vector<SPt> trial = pts;
        trial.push_back(c);
        Coord len = SteinerPrim(trial, terms.size()).Length();
        if (len < roundLen) roundLen = len, pick = c, found = true;
      }
    if (!found) break;
    pts.push_back(pick);
    best = SteinerPrim(pts, terms.size());
    bestLen = best.Length();
  }
  return best;
}

// ---------------------------------------------------------------- output

struct SStats {
  double m_fWire = 0, m_fHpwl = 0;
  long m_iTrees = 0;
};

void WriteTree(std::ostream& out, const SNet& net, SStats& stats) {
  // Distinct locations, source first, then the sinks in file order.
  std::vector<SPt> terms{net.m_source.m_pt};
  std::map<SPt, int> where{{net.m_source.m_pt, 0}};
  std::vector<int> pinPoint;  // sink -> its point
  for (const auto& s : net.m_vSinks) {
    auto it = where.find(s.m_pt);
    if (it == where.end()) {
      it = where.emplace(s.m_pt, static_cast<int>(terms.size())).first;
      terms.push_back(s.m_pt);
    }
    pinPoint.push_back(it->second);
  }
  STree t = Route(terms);

  // Ids: source 1, sinks 2 .. k+1 in order; the first pin at a point stands for the
  // point, later pins there hang below it; remaining points are Steiner nodes.
  const size_t np = t.m_vPts.size();
  std::vector<long> idOf(np, 0);
  idOf[0] = 1;
  const long k = static_cast<long>(net.m_vSinks.size());
  std::vector<long> sinkParent(k, 0);  // 0: the sink is its point's node
  for (long s = 0; s < k; ++s) {
    int p = pinPoint[s];
    if (idOf[p] == 0)
      idOf[p] = s + 2;
    else
      sinkParent[s] = idOf[p];
  }
  long next = k + 2;
  for (size_t p = 0; p < np; ++p)
    if (idOf[p] == 0) idOf[p] = next++;

  // Parents by a walk from the root.
  std::vector<std::vector<int>> adj(np);
  for (const auto& e : t.m_vEdges) adj[e.first].push_back(e.second), adj[e.second].push_back(e.first);
  std::vector<int> parent(np, -2);
  parent[0] = -1;
  std::vector<int> stack{0};
  while (!stack.empty()) {
    int v = stack.back();
    stack.pop_back();
    for (int w : adj[v])
      if (parent[w] == -2) parent[w] = v, stack.push_back(w);
  }
  auto parentId = [&](int p) { return parent[p] < 0 ? 0L : idOf[parent[p]]; };

  out << "TREE " << net.m_name << "\n";
  const SPt& src = t.m_vPts[0];
  out << "Pin 1 source " << src.x << " " << src.y << " 0\n";
  for (long s = 0; s < k; ++s) {
    int p = pinPoint[s];
    long par = sinkParent[s] ? sinkParent[s] : parentId(p);
    out << "Pin " << s + 2 << " sink " << t.m_vPts[p].x << " " << t.m_vPts[p].y << " " << par << "\n";
  }
  std::vector<int> steiner;
  for (size_t p = 0; p < np; ++p)
    if (idOf[p] >= k + 2 && parent[p] != -2) steiner.push_back(static_cast<int>(p));
  for (int p : steiner)
    out << "Pin " << idOf[p] << " steiner " << t.m_vPts[p].x << " " << t.m_vPts[p].y << " " << parentId(p) << "\n";
  out << "ENDTREE\n";

  Coord x0 = src.x, x1 = src.x, y0 = src.y, y1 = src.y;
  for (const auto& p : terms) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  stats.m_fHpwl += static_cast<double>((x1 - x0) + (y1 - y0)) * 1e-4;
  stats.m_fWire += static_cast<double>(t.Length()) * 1e-4;
  ++stats.m_iTrees;
}

int Run(int argc, char** argv) {
  if (argc < 2 || argc > 3 || argv[1][0] == '-') throw CError("usage: corvane-route <ckt.net> [ckt.tre]", 2);
  const std::string in = argv[1];
  std::string outPath = argc > 2 ? argv[2] : in;
  if (argc == 2) {
    auto dot = outPath.find_last_of('.');
    auto slash = outPath.find_last_of('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) outPath.erase(dot);
    outPath += ".tre";
  }
  std::vector<SNet> nets = ReadNets(in);
  std::cerr << "corvane-route: " << nets.size() << " nets\n";
  const std::string tmp = outPath + ".tmp";
  SStats stats;
  {
    std::ofstream out(tmp);
    if (!out) throw CError(outPath + ": cannot write file");
    for (const auto& net : nets) {
      if (!net.m_bHasSource) {
        std::cerr << "corvane-route: " << FormatLoc(in, net.m_iLine, "net " + net.m_name + " has no source; no tree written")
                  << "\n";
        continue;
      }
      WriteTree(out, net, stats);
    }
    if (!out.flush()) throw CError(outPath + ": cannot write file");
  }
  if (std::rename(tmp.c_str(), outPath.c_str()) != 0) throw CError(outPath + ": cannot write file");
  std::cout << "trees: " << stats.m_iTrees << "\n";
  std::cout << "total wirelength: " << stats.m_fWire << "\n";
  std::cout << "sum of net half-perimeters: " << stats.m_fHpwl << "\n";
  std::cerr << "corvane-route: wrote " << outPath << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const CError& e) {
    std::cerr << "corvane-route: " << e.what() << "\n";
    return e.Status();
  } catch (const std::exception& e) {
    std::cerr << "corvane-route: " << e.what() << "\n";
    return 1;
  }
}
