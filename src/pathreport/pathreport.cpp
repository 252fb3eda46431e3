// Building the timing report from a finished statistical pass.
#include "pathreport/pathreport.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "common/error.h"
#include "engine/timing.h"
#include "forms/delaypc.h"
#include "netlist/ckt.h"
#include "variation/corrmodel.h"

namespace {

constexpr double kUmPerPlacementUnit = 1.0 / 6.0;
// Half the last digit the text report prints of a time (ps).
constexpr double kNegligible_ps = 5e-4;

CStatValue ValueOf(const CDelayPC& f) { return {f.m_fMean, f.m_fSigma}; }

CNet* NetOf(const CPort* port) { return port && port->m_Conn ? port->m_Conn->m_ConnNet : nullptr; }
CInst* InstOf(const CPort* port) { return port && port->m_Conn ? port->m_Conn->m_ConnInst : nullptr; }

// A primary output's signal: its port name without the "PO" prefix.
std::string SignalOfPO(const std::string& name) { return name.compare(0, 2, "PO") == 0 ? name.substr(2) : name; }

// What the driver of a net gives the row of the point driving it.
void SetDrive(CPathRow& row, const CPort* drv) {
  const CNet* net = NetOf(drv);
  if (!net) return;
  row.fanout = static_cast<int>(net->m_NetConn.size()) - 1;
  row.load_fF = drv->m_mLoadDerv.m_fTotCap;
}

class CBuilder {
 public:
  CBuilder(const CTiming& t, const CCkt& ckt, CTimingReport& rep) : m_t(t), m_ckt(ckt), m_rep(rep) {}

  void EndPoints();
  void Paths();
  void Gates();

 private:
  CTimingPath PathTo(const CPort* end) const;
  void Locate(CPathRow& row, const CInst* inst, const CPort* pad) const {
    const Loc& l = inst ? inst->m_Loc : pad->m_Loc;
    row.x_um = l.x * kUmPerPlacementUnit;
    row.y_um = l.y * kUmPerPlacementUnit;
  }

  const CTiming& m_t;
  const CCkt& m_ckt;
  CTimingReport& m_rep;
  std::unordered_map<const CPort*, double> m_weight;  // end point -> P(latest)
};

void CBuilder::EndPoints() {
  const double period = m_rep.options.period_ps;
  std::vector<const CDelayPC*> forms;
  for (const CPort* port : m_t.m_lTruePO) forms.push_back(&port->m_StatPathDelay);
  std::vector<double> weights;
  CTiming::StatMax(forms, &weights);
  for (size_t i = 0; i < m_t.m_lTruePO.size(); ++i) {
    const CPort* port = m_t.m_lTruePO[i];
    const CInst* ff = InstOf(port);
    CEndPointSlack e;
    e.name = ff ? ff->m_InstName + "/" + port->m_PortName : SignalOfPO(port->m_PortName);
    e.kind = ff ? "flip-flop input" : "primary output";
    e.arrival = ValueOf(port->m_StatPathDelay);
    e.required_ps = period - (ff ? m_rep.setup_ps : 0.0);
    e.slack = {e.required_ps - e.arrival.mean, e.arrival.sigma};
    e.pFail = ProbBelowZero(e.slack);
    e.pLatest = weights[i];
    m_weight[port] = weights[i];
    m_rep.endPoints.push_back(e);
  }
  m_rep.weightSum = std::accumulate(weights.begin(), weights.end(), 0.0);
  std::vector<int>& order = m_rep.failOrder;
  order.resize(m_rep.endPoints.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
    const CEndPointSlack& x = m_rep.endPoints[a];
    const CEndPointSlack& y = m_rep.endPoints[b];
    if (x.pFail != y.pFail) return x.pFail > y.pFail;
    return x.slack.mean < y.slack.mean;
  });
}

CTimingPath CBuilder::PathTo(const CPort* end) const {
  CTimingPath path;
  // Rows from the end point backwards, reversed at the end.
  std::vector<CPathRow> back;
  CPathRow endRow;
  const CInst* endFF = InstOf(end);
  endRow.kind = CPathRow::Kind::Wire;
  endRow.point = endFF ? endFF->m_InstName + "/" + end->m_PortName : SignalOfPO(end->m_PortName);
  if (endFF) endRow.cell = InstCellKey(*endFF);
  endRow.increment = {end->m_StatRecord.wireMean, end->m_StatRecord.wireSigma};
  endRow.arrival = ValueOf(end->m_StatPathDelay);
  Locate(endRow, endFF, end);
  back.push_back(endRow);

  const CPort* sink = end;  // the pin whose net is walked next
  path.startKind = "none";
  for (size_t guard = 0; guard <= m_t.m_lInstSeq.size(); ++guard) {
    const CNet* net = NetOf(sink);
    const CPort* drv = net ? net->m_pDrvPort : nullptr;
    if (!drv) break;  // an undriven net: the path has no start point
    const CInst* g = InstOf(drv);
    if (!g || g->IsFlipFlop()) {
      CPathRow start;
      start.kind = CPathRow::Kind::Start;
      start.point = g ? g->m_InstName + "/" + drv->m_PortName : drv->m_PortName;
      if (g) start.cell = InstCellKey(*g);
      start.increment = {g ? m_rep.clockToOutput_ps : 0.0, 0.0};
      start.arrival = start.increment;
      SetDrive(start, drv);
      Locate(start, g, drv);
      back.push_back(start);
      path.start = start.point;
      path.startKind = g ? "flip-flop output" : "primary input";
      break;
    }
    if (!g->IsTimed() || !g->m_pCriticalPort) break;  // no start point reaches the gate
    const CPort* in = g->m_pCriticalPort;
    const CPinTimingRecord& r = in->m_StatRecord;
    const std::string cell = InstCellKey(*g);
    // The statistical maximum over the inputs: the output arrival minus the
    // candidate through the path's pin. One that adds less than half the last
    // printed digit in mean and sigma (one input dominating) is folded into the
    // gate row, which then ends at the output arrival; the means still add up.
    const double maxMean = static_cast<double>(g->m_fStatArrMean) - r.candMean;
    const bool negligible = std::fabs(maxMean) < kNegligible_ps && r.maxSigma < kNegligible_ps;
    CPathRow arc;
    arc.kind = CPathRow::Kind::Gate;
    arc.point = g->m_InstName + "/" + drv->m_PortName;
    arc.cell = cell;
    arc.increment = {r.arcMean, r.arcSigma};
    arc.arrival = {r.candMean, r.candSigma};
    SetDrive(arc, drv);
    Locate(arc, g, nullptr);
    if (g->GetActPInCnt() >= 2 && !negligible) {
      CPathRow mx;
      mx.kind = CPathRow::Kind::Max;
      mx.point = arc.point;
      mx.cell = cell;
      mx.arrival = {g->m_fStatArrMean, g->m_fStatArrSigma};
      mx.increment = {maxMean, r.maxSigma};
      Locate(mx, g, nullptr);
      back.push_back(mx);
    } else if (g->GetActPInCnt() >= 2) {
      arc.increment.mean += maxMean;
      arc.arrival = {g->m_fStatArrMean, g->m_fStatArrSigma};
    }
    back.push_back(arc);
    CPathRow pin;
    pin.kind = CPathRow::Kind::Wire;
    pin.point = g->m_InstName + "/" + in->m_PortName;
    pin.cell = cell;
    pin.hasTransition = true;
    pin.transRise_ps = r.inRise;
    pin.transFall_ps = r.inFall;
    pin.increment = {r.wireMean, r.wireSigma};
    pin.arrival = {r.arrMean, r.arrSigma};
    Locate(pin, g, nullptr);
    back.push_back(pin);
    sink = in;
  }
  path.rows.assign(back.rbegin(), back.rend());
  return path;
}

void CBuilder::Paths() {
  const size_t n = std::min(m_rep.failOrder.size(), static_cast<size_t>(std::max(m_rep.options.paths, 0)));
  for (size_t k = 0; k < n; ++k) {
    const int e = m_rep.failOrder[k];
    CTimingPath p = PathTo(m_t.m_lTruePO[static_cast<size_t>(e)]);
    p.endPoint = e;
    m_rep.paths.push_back(std::move(p));
  }
}

void CBuilder::Gates() {
  // Probability that a gate lies on the critical path: over the pins its output
  // drives, an end point's probability of deciding the circuit delay, or a gate
  // pin's probability of deciding its gate (m_atp) times that gate's
  // probability. Every gate passes on what it receives to its inputs, split by
  // their m_atp (which add up to 1), so no gate receives more than the end
  // points' total, 1. In reverse timing order every fanout gate is done first.
  std::unordered_map<const CInst*, double> prob;
  for (auto it = m_t.m_lInstSeq.rbegin(); it != m_t.m_lInstSeq.rend(); ++it) {
    const CInst* inst = *it;
    const CNet* net = NetOf(inst->m_pDrvPort);
    double c = 0.0;
    if (net) {
      for (const auto& conn : net->m_NetConn) {
        const CPort* p = conn->m_ConnPort;
        if (p == inst->m_pDrvPort || !p->m_bTruePath) continue;
        const auto w = m_weight.find(p);
        if (w != m_weight.end()) {
          c += w->second;
          continue;
        }
        const CInst* sinkInst = conn->m_ConnInst;
        if (!sinkInst || !sinkInst->IsTimed() || sinkInst->IsFlipFlop() || !(p->m_atp > 0.0f)) continue;
        const auto s = prob.find(sinkInst);
        if (s != prob.end()) c += static_cast<double>(p->m_atp) * s->second;
      }
    }
    prob[inst] = std::min(std::max(c, 0.0), 1.0);
  }
  for (const auto& kv : m_ckt.m_InstHash) {
    const CInst& inst = *kv.second;
    CGateTiming g;
    g.gate = inst.m_InstName;
    g.cell = InstCellKey(inst);
    g.kind = inst.m_CellType;
    g.size = inst.m_fGateSize;
    g.arrival = {inst.m_fStatArrMean, inst.m_fStatArrSigma};
    const auto p = prob.find(&inst);
    g.probability = p == prob.end() ? 0.0 : p->second;
    g.endPointSum = inst.m_criticality;
    g.x_um = inst.m_Loc.x * kUmPerPlacementUnit;
    g.y_um = inst.m_Loc.y * kUmPerPlacementUnit;
    g.gridCell = inst.m_Grid.index;
    m_rep.gates.push_back(g);
  }
  std::vector<int>& r = m_rep.ranked;
  r.resize(m_rep.gates.size());
  std::iota(r.begin(), r.end(), 0);
  // Highest probability first; equal ones in name order (the gates are).
  std::stable_sort(r.begin(), r.end(),
                   [this](int a, int b) { return m_rep.gates[a].probability > m_rep.gates[b].probability; });
}

}  // namespace

double ProbBelowZero(const CStatValue& x) {
  if (!(x.sigma > 0.0)) return x.mean < 0.0 ? 1.0 : 0.0;
  return 0.5 * std::erfc(x.mean / (x.sigma * std::sqrt(2.0)));
}

CTimingReport BuildTimingReport(const CTiming& timing, const CCkt& ckt, const CPathReportOptions& options) {
  if (!timing.IsPathRecord())
    throw CError("corvane: internal error: timing report of a pass without path records");
  if (timing.m_lTruePO.empty()) throw CError("the circuit has no end point");
  CTimingReport rep;
  rep.options = options;
  for (const auto& kv : ckt.m_InstHash) rep.flipFlops += kv.second->IsFlipFlop();
  const CTiming::CStatResult& r = timing.m_StatResult;
  rep.circuitDelay = {r.delayMean_ps, r.delaySigma_ps};
  rep.circuitSlack = {options.period_ps - r.delayMean_ps, r.delaySigma_ps};
  rep.circuitPFail = ProbBelowZero(rep.circuitSlack);
  rep.dieLowX_um = ckt.m_LowLeft.x * kUmPerPlacementUnit;
  rep.dieLowY_um = ckt.m_LowLeft.y * kUmPerPlacementUnit;
  rep.dieHighX_um = ckt.m_UpRight.x * kUmPerPlacementUnit;
  rep.dieHighY_um = ckt.m_UpRight.y * kUmPerPlacementUnit;
  if (timing.m_pCorrModel) {
    rep.gridX = timing.m_pCorrModel->m_iGridSizeX;
    rep.gridY = timing.m_pCorrModel->m_iGridSizeY;
  }
  CBuilder b(timing, ckt, rep);
  b.EndPoints();
  b.Paths();
  b.Gates();
  return rep;
}
