#include "netlist/bench_reader.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <vector>

#include "common/error.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A signal or gate-kind name: any run of characters other than white space and
// the punctuation of the format.
bool IsNameChar(char c) {
  return !IsBlank(c) && c != '(' && c != ')' && c != ',' && c != '=' && c != '#' && c != '\n';
}

// Cursor over one netlist line.
struct LineScan {
  const std::string& s;
  size_t i = 0;
  explicit LineScan(const std::string& text) : s(text) {}
  void SkipBlanks() {
    while (i < s.size() && IsBlank(s[i])) ++i;
  }
  bool Eat(char c) {
    SkipBlanks();
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  std::string Name() {
    SkipBlanks();
    size_t start = i;
    while (i < s.size() && IsNameChar(s[i])) ++i;
    return s.substr(start, i - start);
  }
  // Only blanks or a "#" comment remain.
  bool AtEnd() {
    SkipBlanks();
    return i >= s.size() || s[i] == '#';
  }
};

enum class LineKind { Input, Output, Gate };

struct BenchLine {
  LineKind kind;
  std::string name;               // declared signal, or the gate's output
  std::string type;               // gate kind
  std::vector<std::string> fanin;
};

// Parses a non-blank, non-comment line; false when it is none of
//   INPUT(name)   OUTPUT(name)   name = KIND(name, name, ...)
// White space is allowed around every keyword, name and punctuation mark.
bool ParseBenchLine(const std::string& text, BenchLine& out) {
  LineScan sc(text);
  std::string first = sc.Name();
  if (first.empty()) return false;
  if ((first == "INPUT" || first == "OUTPUT") && sc.Eat('(')) {
    out.kind = first == "INPUT" ? LineKind::Input : LineKind::Output;
    out.name = sc.Name();
    return !out.name.empty() && sc.Eat(')') && sc.AtEnd();
  }
  out.kind = LineKind::Gate;
  out.name = first;
  if (!sc.Eat('=')) return false;
  out.type = sc.Name();
  if (out.type.empty() || !sc.Eat('(')) return false;
  out.fanin.clear();
  do {
    std::string f = sc.Name();
    if (f.empty()) return false;
    out.fanin.push_back(f);
  } while (sc.Eat(','));
  return sc.Eat(')') && sc.AtEnd();
}

// A gate is of one of the kinds the FinFET models and the cell library provide
// (GateKind, named exactly) and has at most two inputs (the models are one- and
// two-input).
constexpr std::size_t kMaxFanin = 2;
const char* const kMapHint = "tools/prepare-circuit maps a circuit onto them";

}  // namespace

bool CReadCkt_1::ReadGateSize(const std::string& filename) {
  std::ifstream in(filename);
  if (!in) throw CError("unable to open gate file " + filename, 1, ErrStream::Err, filename);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    // Words are separated by runs of spaces (a tab is part of a word).
    std::vector<std::string> words;
    for (size_t i = 0; i < line.size();) {
      size_t start = i;
      while (i < line.size() && line[i] != ' ') ++i;
      words.push_back(line.substr(start, i - start));
      while (i < line.size() && line[i] == ' ') ++i;
    }
    const std::string& gate = words[0];
    if (gate.empty()) ThrowAt(filename, lineNo, "expected a gate name at the start of the line", 1, ErrStream::Err);
    if (words.size() < 2) continue;  // no size word: treated as a gate without an entry
    const std::string& word = words[1];
    size_t x = word.find('x');
    int size = LeadingInt(x == std::string::npos ? word.c_str() : word.c_str() + x + 1, INT_MIN);
    if (size == 0) size = 1;
    if (size != 1 && size != 2 && size != 4 && size != 8 && size != 16)
      ThrowAt(filename, lineNo,
              "gate " + gate + " has " + (size == INT_MIN ? "a size out of range" : "size " + std::to_string(size)) +
                  "; expected 1, 2, 4, 8 or 16 (" + Excerpt(word) + ")",
              1, ErrStream::Err);
    gateMapping[gate] = size;
  }
  return true;
}

bool CReadCkt_1::ReadNetlist(const std::string& filename) {
  std::ifstream in(filename);
  if (!in) throw CError("unable to open ckt file " + filename, 1, ErrStream::Err, filename);
  std::string line;
  int lineNo = 0;
  std::unordered_set<std::string> defined;  // gates whose own line has been read
  BenchLine rec;
  auto fail = [&](const std::string& what) { ThrowAt(filename, lineNo, what, 1, ErrStream::Err); };
  // Gates, primary inputs and the pads "PO" + signal of the primary outputs
  // share one name space: a connection or a placement record names its pin by
  // that name alone, looked up as gate, then input, then output. A name used
  // twice would silently join the wrong pin, so every clash is refused, naming
  // both declarations. Each map holds the line that introduced the name.
  std::unordered_map<std::string, int> piLine, poLine, gateLine;
  // Where each signal read by a gate is first read, and by which gate.
  std::unordered_map<std::string, std::pair<int, std::string>> firstRead;
  auto onLine = [](const std::unordered_map<std::string, int>& m, const std::string& name) {
    return " on line " + std::to_string(m.at(name));
  };
  auto outputOf = [](const std::string& pad) {
    return "primary output " + pad.substr(2) + " (pad " + pad + ")";
  };
  // A gate or fan-in name must not be the pad name of a primary output.
  auto checkGateName = [&](const std::string& name, const char* role) {
    if (poLine.count(name)) fail(std::string(role) + " " + name + " clashes with " + outputOf(name) + onLine(poLine, name));
    gateLine.emplace(name, lineNo);
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t\v\f");
    if (first == std::string::npos || line[first] == '#') continue;
    if (!ParseBenchLine(line, rec))
      fail("expected INPUT(name), OUTPUT(name) or name = GATE(fan-in, ...), found " + Excerpt(line.substr(first)));
    if (rec.kind == LineKind::Input) {
      if (FindPI(rec.name)) continue;  // repeated declaration
      if (CInst* inst = FindInst(rec.name))
        fail(inst->m_CellType == "unknown" && !defined.count(rec.name)
                 ? "primary input " + rec.name + " is declared after a gate that reads it"
                 : "primary input " + rec.name + " is also driven by a gate");
      if (poLine.count(rec.name))
        fail("primary input " + rec.name + " clashes with " + outputOf(rec.name) + onLine(poLine, rec.name));
      piLine.emplace(rec.name, lineNo);
      AddPI(rec.name);
    } else if (rec.kind == LineKind::Output) {
      const std::string pad = "PO" + rec.name;
      if (FindPO(pad)) continue;  // repeated declaration
      if (piLine.count(pad)) fail(outputOf(pad) + " clashes with primary input " + pad + onLine(piLine, pad));
      if (gateLine.count(pad)) fail(outputOf(pad) + " clashes with signal " + pad + onLine(gateLine, pad));
      poLine.emplace(pad, lineNo);
      AddPO(pad);
      if (defined.count(rec.name))
        std::cerr << "warning: " << filename << ":" << lineNo << ": primary output " << rec.name
                  << " is declared after the gate that drives it and stays unconnected" << std::endl;
    } else {
      const std::string& d = rec.name;
      const std::optional<GateKind> kind = FindGateKind(rec.type);
      if (!kind)
        fail("gate " + d + " is of kind " + rec.type + "; the gate kinds are NAND, NOR, NOT and DFF: " + kMapHint);
      if (rec.fanin.size() > kMaxFanin)
        fail("gate " + d + " (" + rec.type + ") has " + std::to_string(rec.fanin.size()) +
             " inputs; the gates have one or two: " + kMapHint);
      if (defined.count(d)) fail("gate " + d + " is defined twice");
      if (FindPI(d)) fail("gate " + d + " drives a primary input");
      checkGateName(d, "gate");
      for (const std::string& f : rec.fanin)
        if (!piLine.count(f)) {
          checkGateName(f, "signal");
          firstRead.emplace(f, std::make_pair(lineNo, d));
        }
      defined.insert(d);
      CInst* inst = FindInst(d);
      if (!inst) inst = AddInst(d);
      if (FindPO("PO" + d)) {
        AddInstPort(inst, "out", PinDir::Output);
        if (!FindNet("net" + d)) {
          AddNet("net" + d);
          AddConn("net" + d, d, "out", true);
        }
        AddConn("net" + d, "PO" + d, "PO", false);
      }
      for (size_t k = 0; k < rec.fanin.size(); ++k) ReadGateLine(d, rec.fanin[k], static_cast<int>(k + 1));
      int size = 1;
      if (*kind != GateKind::Dff) {
        auto it = gateMapping.find(d);
        if (it != gateMapping.end())
          size = it->second;
        else
          std::cerr << "warning: gate " << d << " has no size in the gate-size file; it takes size 1" << std::endl;
      }
      UdtInstType(d, *kind, size);
    }
  }
  in.close();
  // A signal nothing drives would reach the analysis as a gate without inputs:
  // refused at the first line that reads it.
  std::pair<int, std::string> undriven{0, std::string()};
  std::string undrivenName;
  for (const auto& [name, inst] : m_pckt->m_InstHash) {
    (void)inst;
    if (defined.count(name)) continue;
    const auto& use = firstRead.at(name);
    if (undriven.first == 0 || use.first < undriven.first) undriven = use, undrivenName = name;
  }
  if (undriven.first)
    ThrowAt(filename, undriven.first,
            "signal " + undrivenName + " is read by gate " + undriven.second +
                " but neither a primary input nor driven by a gate; expected INPUT(" + undrivenName +
                ") or a gate line driving it",
            1, ErrStream::Err);
  m_pckt->MakeUpDffHash();
  return true;
}

void CReadCkt_1::ReadGateLine(const std::string& drvName, const std::string& instName, int instNum) {
  const std::string pin = "in" + std::to_string(instNum);
  CInst* drv = FindInst(drvName);
  AddInstPort(drv, pin, PinDir::Input);
  const bool isPI = FindPI(instName) != nullptr;
  if (!isPI) {
    CInst* src = FindInst(instName);
    if (!src) src = AddInst(instName);
    AddInstPort(src, "out", PinDir::Output);
  }
  const std::string net = "net" + instName;
  if (!FindNet(net)) {
    AddNet(net);
    AddConn(net, instName, "out", true);
  }
  AddConn(net, drvName, pin, false);
}
