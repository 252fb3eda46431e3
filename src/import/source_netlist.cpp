/*
 * Takes a source netlist from file to checked circuit and writes it out again as BLIF. The
 * extension picks a reader, which gets the whole file as text and returns a plain record of
 * signals and gates. The check builds a map from net to driving gate, refuses faults by throwing
 * and returns mere oddities as warnings. The writer and the counter do no checking of their own,
 * so a netlist should pass the check before it is written.
 */
#include "import/source_netlist.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <ostream>

#include "common/error.h"
#include "common/text_file.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CError(path + ": cannot open the source netlist", 1, ErrStream::Err, path);
  return ReadWholeFile(in, path, "a source netlist");
}

std::string OnLine(int line) { return line > 0 ? " on line " + std::to_string(line) : std::string(); }

// A use of a net: by a gate's input list or by an output declaration.
struct CUse {
  int line;
  std::string net;
  std::string by;  // "gate X" or "output declaration"
};

// Finds a cycle through combinational gates (flip-flops break every loop).
// Returns the gate indices of the cycle in signal order, empty when there is none.
std::vector<std::size_t> FindLoop(const CSourceNetlist& src, const std::map<std::string, std::size_t>& driver) {
  const std::size_t n = src.gates.size();
  std::vector<int> state(n, 0);  // 0 unvisited, 1 on the stack, 2 done
  for (std::size_t root = 0; root < n; ++root) {
    if (state[root] != 0 || src.gates[root].kind == SourceGateKind::Dff) continue;
    // Iterative depth-first search over the fan-in of combinational gates.
    std::vector<std::pair<std::size_t, std::size_t>> stack{{root, 0}};
    state[root] = 1;
    // The top pair is a gate and the index of its next input to follow; a gate leaves the stack
    // once all its inputs are done. Keeping the stack on the heap means a very long chain of gates
    // cannot exhaust the call stack.
    while (!stack.empty()) {
      auto& [g, k] = stack.back();
      const CSourceGate& gate = src.gates[g];
      if (k == gate.in.size()) {
        state[g] = 2;
        stack.pop_back();
        continue;
      }
      const auto it = driver.find(gate.in[k++]);
      // A net without a driver is a primary input here, since the caller has already refused nets
      // that are neither.
      if (it == driver.end()) continue;
      const std::size_t d = it->second;
      // Stopping at a flip-flop is what lets loops through one pass. A gate in state 2 is known to
      // lead to no loop, so no gate is stacked twice.
      if (src.gates[d].kind == SourceGateKind::Dff || state[d] == 2) continue;
      if (state[d] == 1) {  // back edge: the stack from d to g is the loop
        // The stack runs from a gate to the driver of one of its inputs, that is, against the
        // signal. If a reads c, c reads b and b reads a, a search from a gives a, c, b. A gate
        // that reads itself gives a loop of one.
        std::vector<std::size_t> loop;
        bool in = false;
        for (const auto& [s, unused] : stack) {
          (void)unused;
          if (s == d) in = true;
          if (in) loop.push_back(s);
        }
        return loop;
      }
      state[d] = 1;
      // Growing the stack may move its elements, so g and k must not be used after this line; k
      // was already advanced when its input was read.
      stack.emplace_back(d, 0);
    }
  }
  return {};
}

void WriteNames(std::ostream& out, const CSourceGate& g) {
  out << ".names";
  for (const std::string& s : g.in) out << ' ' << s;
  out << ' ' << g.out << '\n';
  const std::size_t n = g.in.size();
  // Writes one cube of n equal characters: with three inputs, row('1', '0') gives "111 0". A
  // single row is enough for these kinds because one input pattern alone decides the output that
  // differs.
  auto row = [&](char c, char bit) { out << std::string(n, c) << ' ' << bit << '\n'; };
  switch (g.kind) {
    case SourceGateKind::And: row('1', '1'); break;
    case SourceGateKind::Nand: row('1', '0'); break;   // off-set: 0 only when every input is 1
    case SourceGateKind::Or: row('0', '0'); break;     // off-set: 0 only when every input is 0
    case SourceGateKind::Nor: row('0', '1'); break;
    case SourceGateKind::Not: out << "0 1\n"; break;
    case SourceGateKind::Buf: out << "1 1\n"; break;
    case SourceGateKind::Xor:
    case SourceGateKind::Xnor: {
      // Every input pattern of the right parity (the readers keep n at most 16).
      const bool odd = g.kind == SourceGateKind::Xor;
      // Bit b of m is the value of input b. For two inputs Xor writes "10 1" and "01 1", Xnor "00
      // 1" and "11 1". Parity admits no shorter cover, so n inputs take 2^(n-1) rows, 32768 for
      // 16.
      for (unsigned long m = 0; m < (1ul << n); ++m) {
        std::string cube(n, '0');
        int ones = 0;
        for (std::size_t b = 0; b < n; ++b)
          if (m >> b & 1u) cube[b] = '1', ++ones;
        if ((ones % 2 == 1) == odd) out << cube << " 1\n";
      }
      break;
    }
    case SourceGateKind::Zero: break;  // an empty cover is constant 0
    // A row without input characters fits only an empty input list, so a gate of this kind must
    // have none.
    case SourceGateKind::One: out << "1\n"; break;
    case SourceGateKind::Cover:
      for (const std::string& r : g.cover) out << r << '\n';
      break;
    case SourceGateKind::Dff: break;
  }
}

}  // namespace

CSourceNetlist ReadSourceNetlist(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory: "runs.blif/top" has no extension and is
  // refused, while "top.BLIF" is accepted because the extension is lowered.
  const std::size_t slash = path.find_last_of('/');
  const std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                              ? std::string()
                              : Lower(path.substr(dot));
  if (ext == ".bench") return ReadBenchSource(path);
  if (ext == ".blif") return ReadBlifSource(path);
  if (ext == ".aag" || ext == ".aig") return ReadAigerSource(path);
  throw CError(path + ": unknown source kind; expected a .bench, .blif, .aag or .aig file", 1, ErrStream::Err,
               path);
}

CSourceNetlist ReadBenchSource(const std::string& path) { return ParseBenchSource(ReadWhole(path), path); }
CSourceNetlist ReadBlifSource(const std::string& path) { return ParseBlifSource(ReadWhole(path), path); }
CSourceNetlist ReadAigerSource(const std::string& path) { return ParseAigerSource(ReadWhole(path), path); }

// The order of the checks matters: the driver map must be complete before uses are looked up in
// it, and the loop search expects each net to have a source. Warnings come last, so they are given
// only for a circuit that passed.
std::vector<std::string> CheckSource(const CSourceNetlist& src) {
  auto fail = [&](int line, const std::string& what) { ThrowAt(src.file, line, what, 1, ErrStream::Err); };
  if (src.gates.empty()) fail(0, "empty circuit: expected at least one gate or flip-flop, found none");
  if (src.outputs.empty()) fail(0, "empty circuit: expected at least one output declaration, found none");

  std::map<std::string, int> inputLine;
  for (const CSourceSignal& s : src.inputs) {
    const auto [it, fresh] = inputLine.emplace(s.name, s.line);
    if (!fresh) fail(s.line, "input " + s.name + " is declared twice (first" + OnLine(it->second) + ")");
  }
  // Drivers, in line order, so the fault reported is the first in the file.
  std::map<std::string, std::size_t> driver;
  for (std::size_t g = 0; g < src.gates.size(); ++g) {
    const CSourceGate& gate = src.gates[g];
    if (inputLine.count(gate.out))
      fail(gate.line, gate.out + " is both a primary input (declared" + OnLine(inputLine[gate.out]) +
                          ") and the output of a gate; expected a name of its own for the gate");
    const auto [it, fresh] = driver.emplace(gate.out, g);
    if (!fresh)
      fail(gate.line, "net " + gate.out + " is driven twice (first" + OnLine(src.gates[it->second].line) +
                          "); expected one driver per net");
  }
  // Uses by gates and by outputs are gathered in one list and sorted by line, so the undriven net
  // reported is the first in the file, whichever kind of use it has. The sort is stable, so uses
  // on one line, or all of them when lines are 0, keep the order in which they were gathered.
  std::vector<CUse> uses;
  for (const CSourceGate& gate : src.gates)
    for (const std::string& f : gate.in) uses.push_back({gate.line, f, "gate " + gate.out});
  for (const CSourceSignal& s : src.outputs) uses.push_back({s.line, s.name, "an output declaration"});
  std::stable_sort(uses.begin(), uses.end(), [](const CUse& a, const CUse& b) { return a.line < b.line; });
  for (const CUse& u : uses)
    if (!inputLine.count(u.net) && !driver.count(u.net))
      fail(u.line, "net " + u.net + " is used by " + u.by +
                       " but never declared or driven; expected an input declaration or a gate driving it");

  const std::vector<std::size_t> loop = FindLoop(src, driver);
  if (!loop.empty()) {
    std::string path;
    // Reversing the loop gives the direction of the signal, and repeating the first name closes
    // it: a, c, b becomes "b -> c -> a -> b".
    for (auto it = loop.rbegin(); it != loop.rend(); ++it) path += src.gates[*it].out + " -> ";
    path += src.gates[loop.back()].out;
    // The search may enter a loop at any of its gates; taking the one with the smallest line ties
    // the message to the loop's first gate in the file.
    const std::size_t first = *std::min_element(loop.begin(), loop.end(), [&](std::size_t a, std::size_t b) {
      return src.gates[a].line < src.gates[b].line;
    });
    fail(src.gates[first].line,
         "combinational loop " + path + "; expected every loop to pass through a flip-flop");
  }

  // Only the presence of a name matters, not its count. A flip-flop that feeds just itself
  // therefore counts as used.
  std::map<std::string, int> used;
  for (const CSourceGate& gate : src.gates)
    for (const std::string& f : gate.in) ++used[f];
  for (const CSourceSignal& s : src.outputs) ++used[s.name];
  std::vector<std::pair<int, std::string>> warnings;
  for (const CSourceSignal& s : src.inputs)
    if (!used.count(s.name)) warnings.emplace_back(s.line, "input " + s.name + " is not used");
  for (const CSourceGate& gate : src.gates)
    if (!used.count(gate.out))
      warnings.emplace_back(gate.line, "gate " + gate.out + " drives nothing (no gate and no output reads it)");
  // Inputs and gates were collected one after the other; sorting merges them by line, and on equal
  // lines the input warnings stay first.
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (const auto& [line, what] : warnings) out.push_back(FormatLoc(src.file, line, "warning: " + what));
  return out;
}

void WriteSourceBlif(const CSourceNetlist& src, std::ostream& out) {
  out << "# " << src.file << ", as read and checked by corvane-source\n";
  out << ".model " << (src.model.empty() ? std::string("top") : src.model) << '\n';
  out << ".inputs";
  for (const CSourceSignal& s : src.inputs) out << ' ' << s.name;
  out << "\n.outputs";
  for (const CSourceSignal& s : src.outputs) out << ' ' << s.name;
  out << '\n';
  // A flip-flop needs at least one input here, as in[0] is read without a test. Flip-flops go out
  // first in a pass of their own, and the next pass skips them.
  for (const CSourceGate& g : src.gates)
    if (g.kind == SourceGateKind::Dff) out << ".latch " << g.in[0] << ' ' << g.out << " 0\n";
  for (const CSourceGate& g : src.gates)
    if (g.kind != SourceGateKind::Dff) WriteNames(out, g);
  out << ".end\n";
}

CSourceCounts CountSource(const CSourceNetlist& src) {
  CSourceCounts c;
  c.inputs = src.inputs.size();
  c.outputs = src.outputs.size();
  // Everything that is not a flip-flop counts as a gate, constants and buffers included, so the
  // two counts add up to the size of src.gates.
  for (const CSourceGate& g : src.gates) (g.kind == SourceGateKind::Dff ? c.flipFlops : c.gates)++;
  return c;
}
