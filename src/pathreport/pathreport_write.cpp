// The timing report as text (the --report file) and as JSON (--json).
#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "common/jsonwriter.h"
#include "pathreport/pathreport.h"

namespace {

// The text table and the JSON output both take the type word of a path row from here, so changing
// a word changes both formats. The switch has no default, which lets a compiler warn when a new
// kind lacks a case; the return after it covers a value outside the four.
const char* KindName(CPathRow::Kind k) {
  switch (k) {
    case CPathRow::Kind::Start: return "start";
    case CPathRow::Kind::Wire: return "wire";
    case CPathRow::Kind::Gate: return "gate";
    case CPathRow::Kind::Max: return "max";
  }
  return "";
}

// Rounds to a fixed number of decimals, so Fixed(12.34567) gives "12.346" and Fixed(0.00004, 4)
// gives "0.0000". snprintf never writes past buf: a huge value is cut at 63 characters and still
// terminated.
std::string Fixed(double v, int digits = 3) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// Probabilities: three significant digits, so that small ones stay visible.
std::string Prob(double p) {
  char buf[32];
  // %g drops trailing zeros and turns to an exponent for small values: 0.5 stays "0.5", 0.0123456
  // becomes "0.0123" and 0.0000123456 becomes "1.23e-05".
  std::snprintf(buf, sizeof buf, "%.3g", p);
  return buf;
}

// Formats the sigma multiple for column headings: 3.0 reads "3" and 2.5 reads "2.5", with no
// padding zeros.
std::string K(double k) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", k);
  return buf;
}

// Columns: the first `left` ones left-aligned, the others right-aligned; a
// header of one or more lines is part of rows.
void Table(std::ostream& os, const std::vector<std::vector<std::string>>& rows, size_t left) {
  // Widths need a full pass over the rows before anything can be printed. The vector grows as
  // longer rows turn up, so rows may differ in length. Widths count bytes, so a multi-byte
  // character would shift its column.
  std::vector<size_t> width;
  for (const auto& row : rows)
    for (size_t c = 0; c < row.size(); ++c) {
      if (width.size() <= c) width.push_back(0);
      width[c] = std::max(width[c], row[c].size());
    }
  for (const auto& row : rows) {
    std::string line = " ";
    for (size_t c = 0; c < row.size(); ++c) {
      // The subtraction cannot wrap below zero, since width[c] is the maximum over these same
      // rows.
      const std::string pad(width[c] - row[c].size(), ' ');
      line += "  " + (c < left ? row[c] + pad : pad + row[c]);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    os << line << '\n';
  }
}

// p.endPoint must be a valid index into rep.endPoints, as it is used unchecked. number is only the
// printed label, counted from 1 by the caller.
void PathText(std::ostream& os, const CTimingReport& rep, const CTimingPath& p, size_t number) {
  const CEndPointSlack& e = rep.endPoints[static_cast<size_t>(p.endPoint)];
  const std::string k = K(rep.options.sigmaK);
  os << "\nPath " << number << ": to " << e.name << " (" << e.kind << "), P(slack < 0) = " << Prob(e.pFail) << '\n';
  os << "  startpoint  " << (p.start.empty() ? "none" : p.start) << " (" << p.startKind << ")\n";
  os << "  endpoint    " << e.name << " (" << e.kind << ")\n\n";
  std::vector<std::vector<std::string>> rows = {
      {"point", "type", "cell", "fanout", "load", "in trans rise", "in trans fall", "incr mean", "incr sigma",
       "arrival mean", "arrival sigma", "arrival + " + k + " sigma"},
      {"", "", "", "", "(fF)", "(ps)", "(ps)", "(ps)", "(ps)", "(ps)", "(ps)", "(ps)"}};
  for (const CPathRow& r : p.rows) {
    // A negative fanout marks a row without an output net, leaving both fanout and load blank,
    // while a fanout of 0 is printed. The last column is worked out here: mean 100, sigma 5 and a
    // multiple of 3 give 115.000.
    rows.push_back({r.point, KindName(r.kind), r.cell.empty() ? "-" : r.cell, r.fanout < 0 ? "" : std::to_string(r.fanout),
                    r.fanout < 0 ? "" : Fixed(r.load_fF), r.hasTransition ? Fixed(r.transRise_ps) : "",
                    r.hasTransition ? Fixed(r.transFall_ps) : "", Fixed(r.increment.mean), Fixed(r.increment.sigma),
                    Fixed(r.arrival.mean), Fixed(r.arrival.sigma),
                    Fixed(r.arrival.mean + rep.options.sigmaK * r.arrival.sigma)});
  }
  Table(os, rows, 3);
  // The end point's type is recognised by its exact text, here and in the count of
  // WriteTimingReportText. If that text changes where it is set, the setup row disappears and the
  // end point counts as a primary output.
  const bool ff = e.kind == "flip-flop input";
  os << '\n';
  // The rows read as a subtraction, but each figure is a stored field and nothing is recomputed.
  // With a period of 500, setup 20 and arrival 450, one expects required 480 and slack 30.
  std::vector<std::vector<std::string>> sum = {
      {"", "mean (ps)", "sigma (ps)", "mean - " + k + " sigma (ps)", "P(< 0)"},
      {"clock period", Fixed(rep.options.period_ps), "", "", ""}};
  if (ff) sum.push_back({"- setup time", Fixed(rep.setup_ps), "", "", ""});
  sum.push_back({"required time", Fixed(e.required_ps), "", "", ""});
  sum.push_back({"- arrival time", Fixed(e.arrival.mean), Fixed(e.arrival.sigma), "", ""});
  // Sigma is subtracted because a small slack is the bad side: mean 30, sigma 12 and a multiple of
  // 3 give -6.000. For arrival times the bad side is late, so there it is added.
  sum.push_back({"slack", Fixed(e.slack.mean), Fixed(e.slack.sigma),
                 Fixed(e.slack.mean - rep.options.sigmaK * e.slack.sigma), Prob(e.pFail)});
  Table(os, sum, 1);
}

}  // namespace

void WriteTimingReportText(std::ostream& os, const CTimingReport& rep) {
  const CPathReportOptions& o = rep.options;
  const std::string k = K(o.sigmaK);
  os << "\nSlack at the clock period of " << Fixed(o.period_ps) << " ps (required time = period"
     << (rep.flipFlops ? " - setup time at flip-flop inputs" : "") << ")\n";
  size_t ffEnds = 0;
  // Each comparison adds 0 or 1. The line below gets the primary outputs by subtraction, so any
  // other kind is counted among them.
  for (const CEndPointSlack& e : rep.endPoints) ffEnds += e.kind == "flip-flop input";
  os << "  end points: " << rep.endPoints.size() << " (primary outputs: " << rep.endPoints.size() - ffEnds
     << ", flip-flop inputs: " << ffEnds << ")\n";
  if (rep.flipFlops)
    os << "  flip-flops: " << rep.flipFlops
       << "; the cell models give no setup or clock-to-output time: both taken as 0 ps\n";
  os << '\n';
  Table(os,
        {{"", "mean (ps)", "sigma (ps)", "mean + " + k + " sigma (ps)", "mean - " + k + " sigma (ps)", "P(slack < 0)"},
         {"circuit delay", Fixed(rep.circuitDelay.mean), Fixed(rep.circuitDelay.sigma),
          Fixed(rep.circuitDelay.mean + o.sigmaK * rep.circuitDelay.sigma), "", ""},
         {"circuit slack", Fixed(rep.circuitSlack.mean), Fixed(rep.circuitSlack.sigma), "",
          Fixed(rep.circuitSlack.mean - o.sigmaK * rep.circuitSlack.sigma), Prob(rep.circuitPFail)}},
        1);
  os << "  (circuit delay: the statistical maximum over the end points; slack = required time - arrival)\n";

  // One row per reported path, but at least one if failOrder has entries. With 40 entries, 5 paths
  // show 5 rows and no paths show 1; with 3 entries, 5 paths show 3. An empty failOrder leaves
  // just the headings.
  const size_t shown = std::min(rep.failOrder.size(), std::max<size_t>(rep.paths.size(), 1));
  os << "\nEnd points most likely to fail (" << shown << " of " << rep.endPoints.size()
     << "; by P(slack < 0), then by mean slack)\n";
  std::vector<std::vector<std::string>> rows = {
      {"rank", "end point", "type", "arrival mean", "arrival sigma", "required", "slack mean", "slack sigma",
       "slack - " + k + " sigma", "P(slack < 0)", "P(latest)"},
      {"", "", "", "(ps)", "(ps)", "(ps)", "(ps)", "(ps)", "(ps)", "", ""}};
  for (size_t i = 0; i < shown; ++i) {
    // failOrder holds indices into endPoints and must arrive already sorted, because the rank is
    // simply the position in it.
    const CEndPointSlack& e = rep.endPoints[static_cast<size_t>(rep.failOrder[i])];
    rows.push_back({std::to_string(i + 1), e.name, e.kind, Fixed(e.arrival.mean), Fixed(e.arrival.sigma),
                    Fixed(e.required_ps), Fixed(e.slack.mean), Fixed(e.slack.sigma),
                    Fixed(e.slack.mean - o.sigmaK * e.slack.sigma), Prob(e.pFail), Prob(e.pLatest)});
  }
  Table(os, rows, 3);
  os << "  P(latest): probability that the end point decides the circuit delay (the end points' add up to 1)\n";

  for (size_t i = 0; i < rep.paths.size(); ++i) PathText(os, rep, rep.paths[i], i + 1);
  // The legend explains the path tables, so it is printed once after the last of them and left out
  // when there are none.
  if (!rep.paths.empty()) {
    os << "\n  Increments: wire = Elmore delay of the net to the pin; gate = the arc from the input pin to the\n"
          "  output (average of rise and fall); max = the statistical maximum over the gate's inputs (output\n"
          "  arrival minus arrival through the path's pin; below 0.0005 ps it is part of the gate row);\n"
          "  start = clock-to-output at a flip-flop. The\n"
          "  increments' means add up to the arrival mean. Sigmas do not add: each sigma is that of its own\n"
          "  canonical form (the increment's, or the arrival's at the point, with every correlation counted).\n";
  }

  const size_t n = std::min(rep.ranked.size(), kReportedGates);
  os << "\nMost critical gates (" << n << " of " << rep.gates.size()
     << "): probability that the gate lies on the circuit's critical path\n";
  std::vector<std::vector<std::string>> g = {
      {"rank", "gate", "cell", "size", "arrival mean", "arrival sigma", "P(critical)", "end-point sum"},
      {"", "", "", "", "(ps)", "(ps)", "", ""}};
  for (size_t i = 0; i < n; ++i) {
    // ranked, like failOrder, holds indices in final order; here they point into gates.
    const CGateTiming& t = rep.gates[static_cast<size_t>(rep.ranked[i])];
    g.push_back({std::to_string(i + 1), t.gate, t.cell, std::to_string(t.size), Fixed(t.arrival.mean),
                 Fixed(t.arrival.sigma), Fixed(t.probability, 4), Fixed(t.endPointSum, 4)});
  }
  Table(os, g, 3);
  os << "  end-point sum: the optimiser's criticality, the same sum with every end point counting 1\n";
}

// Adds one "timing_report" object to whatever the caller has open in w. Each Open needs its
// matching Close in reverse order, or the nesting breaks. Unlike the text, it lists all end points
// and gates, and leaves the mean plus or minus k sigma figures to the reader.
void WriteTimingReportJson(CJsonWriter& w, const CTimingReport& rep) {
  const CPathReportOptions& o = rep.options;
  w.Open("timing_report", '{');
  w.Num("clock_period_ps", o.period_ps);
  w.Num("sigma_multiple", o.sigmaK);
  w.Int("flip_flops", rep.flipFlops);
  w.Num("setup_time_ps", rep.setup_ps);
  w.Num("clock_to_output_ps", rep.clockToOutput_ps);
  // A constant, in line with the text report's note that the cell models give no setup or
  // clock-to-output time.
  w.Bool("flip_flop_times_from_cell_models", false);
  w.Pair("circuit_delay_ps", rep.circuitDelay);
  w.Pair("circuit_slack_ps", rep.circuitSlack);
  w.Num("circuit_p_slack_negative", rep.circuitPFail);
  w.Open("end_points", '[');
  for (const CEndPointSlack& e : rep.endPoints) {
    w.Open("", '{');
    w.Str("name", e.name);
    w.Str("type", e.kind);
    w.Pair("arrival_ps", e.arrival);
    w.Num("required_ps", e.required_ps);
    w.Pair("slack_ps", e.slack);
    w.Num("p_slack_negative", e.pFail);
    w.Num("p_latest", e.pLatest);
    w.Close('}');
  }
  w.Close(']');
  w.Open("paths", '[');
  for (const CTimingPath& p : rep.paths) {
    // The end point's figures are repeated inside the path, so a reader need not look them up in
    // "end_points".
    const CEndPointSlack& e = rep.endPoints[static_cast<size_t>(p.endPoint)];
    w.Open("", '{');
    w.Str("startpoint", p.start);
    w.Str("startpoint_type", p.startKind);
    w.Str("endpoint", e.name);
    w.Str("endpoint_type", e.kind);
    w.Num("required_ps", e.required_ps);
    w.Pair("arrival_ps", e.arrival);
    w.Pair("slack_ps", e.slack);
    w.Num("p_slack_negative", e.pFail);
    w.Open("points", '[');
    for (const CPathRow& r : p.rows) {
      w.Open("", '{');
      w.Str("point", r.point);
      w.Str("type", KindName(r.kind));
      w.Str("cell", r.cell);
      // Where the text table leaves cells blank, the JSON omits the keys, so readers must test for
      // their presence. The transition keys below follow the same rule.
      if (r.fanout >= 0) {
        w.Int("fanout", r.fanout);
        w.Num("load_fF", r.load_fF);
      }
      if (r.hasTransition) {
        w.Num("input_transition_rise_ps", r.transRise_ps);
        w.Num("input_transition_fall_ps", r.transFall_ps);
      }
      w.Pair("increment_ps", r.increment);
      w.Pair("arrival_ps", r.arrival);
      w.Num("x_um", r.x_um);
      w.Num("y_um", r.y_um);
      w.Close('}');
    }
    w.Close(']');
    w.Close('}');
  }
  w.Close(']');
  w.Open("layout", '{');
  w.Num("die_low_x_um", rep.dieLowX_um);
  w.Num("die_low_y_um", rep.dieLowY_um);
  w.Num("die_high_x_um", rep.dieHighX_um);
  w.Num("die_high_y_um", rep.dieHighY_um);
  w.Int("grid_x", rep.gridX);
  w.Int("grid_y", rep.gridY);
  w.Close('}');
  w.Open("gates", '[');
  // Gates come in their stored order, not in that of rep.ranked, and without the kReportedGates
  // limit.
  for (const CGateTiming& g : rep.gates) {
    w.Open("", '{');
    w.Str("gate", g.gate);
    w.Str("cell", g.cell);
    w.Pair("arrival_ps", g.arrival);
    w.Num("criticality_probability", g.probability);
    w.Num("criticality_end_point_sum", g.endPointSum);
    w.Num("x_um", g.x_um);
    w.Num("y_um", g.y_um);
    w.Int("grid_cell", g.gridCell);
    w.Close('}');
  }
  w.Close(']');
  w.Close('}');
}
