#include "netlist/bench_reader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/text_file.h"
#include "common/line_pieces.h"
#include "common/parallel_sort.h"
#include "common/phase_timer.h"
#include "common/threads.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A signal or gate-kind name: any run of characters other than white space and
// the punctuation of the format.
bool IsNameChar(char c) {
  return !IsBlank(c) && c != '(' && c != ')' && c != ',' && c != '=' && c != '#' && c != '\n';
}

// Cursor over one netlist line.
struct LineScan {
  std::string_view s;
  size_t i = 0;
  explicit LineScan(std::string_view text) : s(text) {}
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
  std::string_view Name() {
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

// One parsed line; the names view the line's text.
struct BenchLine {
  LineKind kind;
  std::string_view name;               // declared signal, or the gate's output
  std::string_view type;               // gate kind
  std::vector<std::string_view> fanin;
};

// Parses a non-blank, non-comment line; false when it is none of
//   INPUT(name)   OUTPUT(name)   name = KIND(name, name, ...)
// White space is allowed around every keyword, name and punctuation mark.
bool ParseBenchLine(std::string_view text, BenchLine& out) {
  LineScan sc(text);
  std::string_view first = sc.Name();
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
    std::string_view f = sc.Name();
    if (f.empty()) return false;
    out.fanin.push_back(f);
  } while (sc.Eat(','));
  return sc.Eat(')') && sc.AtEnd();
}

// The whole file in one string (an empty string for a file that opens but
// cannot be read, as a line-by-line read would see it).
// A gate is of one of the kinds the FinFET models and the cell library provide
// (GateKind, named exactly) and has at most two inputs (the models are one- and
// two-input).
constexpr std::size_t kMaxFanin = 2;
const char* const kMapHint = "tools/prepare-circuit maps a circuit onto them";
// Threads from which the netlist's objects are planned, then made side by
// side; with fewer they are made line by line, as the lines are read.
constexpr int kPlanThreads = 3;

// What the netlist reader knows of one name. Gates, primary inputs and the
// pads "PO" + signal of the primary outputs share one name space: a
// connection or a placement record names its pin by that name alone, looked
// up as gate, then input, then output, so a name used twice is refused. Line
// numbers count from 1; 0 means "not (yet)".
struct NameUse {
  int piLine = 0;    // INPUT line of a primary input of this name
  int poLine = 0;    // OUTPUT line of the output whose pad has this name
  int gateLine = 0;  // first line naming it as a gate or as a signal read (not an input)
  int readLine = 0;  // first line where a gate reads it as a signal (not an input)
  std::string_view reader;  // the gate reading it on readLine
  bool defined = false;     // its own gate line has been read
  int inst = -1;            // planned instance of that name (BuildPlan), -1: none yet
  int net = -1;             // planned net "net" + name, -1: none yet
  int connHead = -1, connTail = -1;  // its net's later connections in the plan, in line order
  CPort* pi = nullptr;      // the primary input of that name
  CPort* pad = nullptr;     // the pad "PO" + name of OUTPUT(name)
};

// The gates, pins, nets and connections the lines call for, in line order.
// Made at once (one thread), or planned and made afterwards side by side
// (Make): a gate's pins live in a map by name and a net's connections in a
// list, so what the circuit holds does not depend on the order the objects
// are made in, only on the order of each net's connections, which the plan
// keeps.
class BuildPlan {
 public:
  // lines: the netlist's line count, which bounds its gates and nets.
  BuildPlan(bool atOnce, size_t lines) : m_bAtOnce(atOnce) {
    if (m_bAtOnce) return;
    m_Insts.reserve(lines);
    m_Nets.reserve(lines);
    m_Conns.reserve(2 * lines);
  }

  // A gate (or a signal read before its gate's line) of this name; its index.
  int NewInst(std::string_view name) {
    if (m_bAtOnce)
      m_MadeInsts.push_back(std::make_unique<CInst>(std::string(name)));
    else
      m_Insts.push_back(Inst{name, std::nullopt, 1, {}, false});
    return static_cast<int>(InstCount()) - 1;
  }
  // Input pin "in" + (k + 1) of gate inst.
  void AddInPin(int inst, std::size_t k) {
    if (m_bAtOnce)
      m_MadeInsts[static_cast<size_t>(inst)]->Insert(kPins[k], PinDir::Input);
    else
      m_Insts[static_cast<size_t>(inst)].in[k] = true;
  }
  // Net "net" + name of entry u, driven by the output pin of u's instance
  // (made with the net) or by u's primary input.
  void NewNet(std::string_view name, NameUse& u) {
    u.net = static_cast<int>(m_bAtOnce ? m_MadeNets.size() : m_Nets.size());
    if (!m_bAtOnce) {
      if (u.inst >= 0) m_Insts[static_cast<size_t>(u.inst)].out = true;
      m_Nets.push_back(Net{name, &u});
      return;
    }
    CInst* src = u.inst >= 0 ? m_MadeInsts[static_cast<size_t>(u.inst)].get() : nullptr;
    if (src) src->Insert(kOut, PinDir::Output);
    m_MadeNets.push_back(MakeNet(name, src, u.pi));
  }
  // Input pin `pin` (from 0) of gate inst, or with inst -1 the pad, joins u's net.
  void AddConn(NameUse& u, int inst, int pin, CPort* pad) {
    if (m_bAtOnce) {
      CNet* net = m_MadeNets[static_cast<size_t>(u.net)].get();
      Join(*net, inst < 0 ? nullptr : m_MadeInsts[static_cast<size_t>(inst)].get(), pin, pad);
      return;
    }
    m_Conns.push_back(Conn{-1, inst, pin, pad});
    const int c = static_cast<int>(m_Conns.size()) - 1;
    if (u.connTail >= 0)
      m_Conns[static_cast<size_t>(u.connTail)].next = c;
    else
      u.connHead = c;
    u.connTail = c;
  }
  // Gate inst's line read: its kind and size.
  void Define(int inst, GateKind kind, int size) {
    if (m_bAtOnce) {
      CInst& made = *m_MadeInsts[static_cast<size_t>(inst)];
      made.SetKind(kind);
      made.m_fGateSize = size;
    } else {
      Inst& p = m_Insts[static_cast<size_t>(inst)];
      p.kind = kind;
      p.size = size;
    }
  }

  // The instances and nets in plan order, made on up to `threads` threads
  // where they were planned: a net's driver connection first, then its
  // connections in line order, each put in front of the list
  // (CNet::InsertConn). The plan is spent.
  void Make(std::vector<std::unique_ptr<CInst>>& insts, std::vector<std::unique_ptr<CNet>>& nets, int threads) {
    if (m_bAtOnce) {
      insts = std::move(m_MadeInsts);
      nets = std::move(m_MadeNets);
      return;
    }
    constexpr size_t kRun = 512;  // objects made by one call
    insts.resize(m_Insts.size());
    ParallelFor(Runs(m_Insts.size(), kRun), threads, [&](int r, int) {
      for (size_t i = static_cast<size_t>(r) * kRun; i < m_Insts.size() && i < static_cast<size_t>(r + 1) * kRun; ++i) {
        const Inst& p = m_Insts[i];
        auto inst = std::make_unique<CInst>(std::string(p.name));
        for (size_t k = 0; k < kMaxFanin; ++k)
          if (p.in[k]) inst->Insert(kPins[k], PinDir::Input);
        if (p.out) inst->Insert(kOut, PinDir::Output);
        if (p.kind) {
          inst->SetKind(*p.kind);
          inst->m_fGateSize = p.size;
        }
        insts[i] = std::move(inst);
      }
    });
    nets.resize(m_Nets.size());
    ParallelFor(Runs(m_Nets.size(), kRun), threads, [&](int r, int) {
      for (size_t i = static_cast<size_t>(r) * kRun; i < m_Nets.size() && i < static_cast<size_t>(r + 1) * kRun; ++i) {
        const Net& p = m_Nets[i];
        CInst* src = p.use->inst >= 0 ? insts[static_cast<size_t>(p.use->inst)].get() : nullptr;
        nets[i] = MakeNet(p.name, src, p.use->pi);  // owned before pins point at it
        for (int c = p.use->connHead; c >= 0; c = m_Conns[static_cast<size_t>(c)].next) {
          const Conn& e = m_Conns[static_cast<size_t>(c)];
          Join(*nets[i], e.inst < 0 ? nullptr : insts[static_cast<size_t>(e.inst)].get(), e.pin, e.pad);
        }
      }
    });
    // The plan's memory goes back before the circuit's tables are made.
    std::vector<Inst>().swap(m_Insts);
    std::vector<Net>().swap(m_Nets);
    std::vector<Conn>().swap(m_Conns);
  }

 private:
  struct Inst {
    std::string_view name;
    std::optional<GateKind> kind;  // none until its line is read
    int size = 1;
    bool in[kMaxFanin] = {};       // pins "in1", "in2"
    bool out = false;              // pin "out"
  };
  struct Net {
    std::string_view name;  // the signal's; the net is "net" + name
    const NameUse* use;     // its driver (instance or primary input) and connections
  };
  // A connection after the driver's: pin "in" + (pin + 1) of instance inst,
  // or, with inst -1, a primary output's pad; next: the net's next, -1: none.
  struct Conn {
    int next = -1;
    int inst = -1;
    int pin = 0;
    CPort* pad = nullptr;
  };
  static inline const std::string kPins[kMaxFanin] = {"in1", "in2"};
  static inline const std::string kOut = "out";

  size_t InstCount() const { return m_bAtOnce ? m_MadeInsts.size() : m_Insts.size(); }
  static size_t Runs(size_t n, size_t run) { return (n + run - 1) / run; }
  // Net "net" + name with its driver's connection: src's output pin, or pi.
  static std::unique_ptr<CNet> MakeNet(std::string_view name, CInst* src, CPort* pi) {
    std::string netName;
    netName.reserve(name.size() + 3);
    netName.append("net").append(name);
    auto net = std::make_unique<CNet>(netName, external);
    net->InsertConn(net.get(), src, src ? src->GetDrvPort() : pi, true);
    return net;
  }
  static void Join(CNet& net, CInst* reader, int pin, CPort* pad) {
    if (reader)
      net.InsertConn(&net, reader, reader->FindPort(kPins[pin]), false);
    else
      net.InsertConn(&net, nullptr, pad, false);
  }

  bool m_bAtOnce;
  std::vector<Inst> m_Insts;
  std::vector<Net> m_Nets;
  std::vector<Conn> m_Conns;
  std::vector<std::unique_ptr<CInst>> m_MadeInsts;
  std::vector<std::unique_ptr<CNet>> m_MadeNets;
};

// The names met, each with its NameUse, in the order they were met: an
// open-addressing table (linear probing, at most half full) of the names'
// 64-bit hashes and entry numbers over chunks of 4,096 entries, whose references
// stay valid while names are added. A lookup reads one slot and, when the
// hashes agree, the entry and its name; a node-based map reads a bucket, the
// node before the one sought, that node and the name.
class NameTable {
 public:
  explicit NameTable(size_t expected) {
    size_t n = 16;
    while (n < 2 * expected) n *= 2;
    m_Slots.assign(n, Slot{});
  }
  // The entry of name (of hash h, Hash(name)), made (empty) if the name is new;
  // name must outlive the table.
  NameUse& Use(std::string_view name, std::uint64_t h) {
    Slot* slot = Probe(name, h);
    if (slot->entry) return At(slot->entry - 1).use;
    if (2 * (m_iCount + 1) > m_Slots.size()) {
      Grow();
      slot = Probe(name, h);
    }
    if (m_iCount % kChunk == 0) m_Chunks.push_back(std::make_unique<Entry[]>(kChunk));
    Entry& e = At(m_iCount++);
    e.name = name;
    *slot = Slot{h, m_iCount};
    return e.use;
  }
  // The entry of key (hash h), made if new with the key kept in keys.
  NameUse& UseKept(std::string key, std::uint64_t h, std::deque<std::string>& keys) {
    Slot* slot = Probe(key, h);
    if (slot->entry) return At(slot->entry - 1).use;
    keys.push_back(std::move(key));
    return Use(keys.back(), h);
  }
  static std::uint64_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }
  template <class F>
  void ForEach(F f) const {
    for (size_t i = 0; i < m_iCount; ++i) {
      const Entry& e = At(i);
      f(e.name, e.use);
    }
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    size_t entry = 0;  // entry number from 1; 0: empty
  };
  struct Entry {
    std::string_view name;
    NameUse use;
  };
  // The slot holding name, or the empty slot where it would go.
  Slot* Probe(std::string_view name, std::uint64_t h) {
    const size_t mask = m_Slots.size() - 1;
    for (size_t i = static_cast<size_t>(h) & mask;; i = (i + 1) & mask) {
      Slot& s = m_Slots[i];
      if (!s.entry || (s.hash == h && At(s.entry - 1).name == name)) return &s;
    }
  }
  void Grow() {
    std::vector<Slot> old(2 * m_Slots.size());
    old.swap(m_Slots);
    const size_t mask = m_Slots.size() - 1;
    for (const Slot& s : old) {
      if (!s.entry) continue;
      size_t i = static_cast<size_t>(s.hash) & mask;
      while (m_Slots[i].entry) i = (i + 1) & mask;
      m_Slots[i] = s;
    }
  }
  std::vector<Slot> m_Slots;
  static constexpr size_t kChunk = 4096;  // entries made at a time
  Entry& At(size_t i) const { return m_Chunks[i / kChunk][i % kChunk]; }
  // The entries in the order made, in chunks that stay where they are.
  std::vector<std::unique_ptr<Entry[]>> m_Chunks;
  size_t m_iCount = 0;
};

// One line that is neither blank nor a comment, parsed off the thread that
// builds the circuit: its words, the hashes the name table needs, the gate's
// kind and its entry in the size file. The views view the netlist's text.
struct ParsedLine {
  std::string_view text;  // the line from its first non-blank character
  std::string_view name;  // declared signal, or the gate's output
  std::string_view type;  // gate kind as written
  std::string_view fanin[kMaxFanin];
  std::uint64_t nameHash = 0;
  std::uint64_t faninHash[kMaxFanin] = {};
  std::uint64_t padHash = 0;   // of OUTPUT(name): the hash of "PO" + name
  std::size_t faninCount = 0;  // fan-ins named; only the first kMaxFanin are kept
  int size = 0;                // size-file entry of a gate of a sized kind; 0: none
  LineKind kind = LineKind::Gate;
  bool parsed = false;         // false: the line is none of the three forms
  std::optional<GateKind> gateKind;
  // The names' entries, when looked up before the build (ShardedNames); null:
  // looked up by the build.
  NameUse* use = nullptr;
  NameUse* faninUse[kMaxFanin] = {};
  NameUse* padUse = nullptr;
};

// The names of a netlist in tables of their own by hash, so that a block of
// lines has its names looked up side by side, each table by one thread in line
// order, before the build reads the entries in line order. A name's entry is
// the same whichever line meets it first; only the order of the entries in
// the tables differs from one table's, and nothing reads that order but a
// search for a least.
class ShardedNames {
 public:
  ShardedNames(int shards, size_t lines) : m_Keys(static_cast<size_t>(shards)) {
    for (int s = 0; s < shards; ++s) m_Tables.emplace_back(lines / static_cast<size_t>(shards) + 1);
  }
  // Looks up every name of the records (in line order) on as many threads as tables.
  void Resolve(std::vector<ParsedLine*>& recs) {
    const int shards = static_cast<int>(m_Tables.size());
    ParallelFor(shards, shards, [&](int s, int) {
      NameTable& t = m_Tables[static_cast<size_t>(s)];
      for (ParsedLine* r : recs) {
        if (!r->parsed) continue;
        if (Shard(r->nameHash) == s) r->use = &t.Use(r->name, r->nameHash);
        if (r->kind == LineKind::Output && Shard(r->padHash) == s)
          r->padUse = &t.UseKept("PO" + std::string(r->name), r->padHash, m_Keys[static_cast<size_t>(s)]);
        if (r->kind != LineKind::Gate) continue;
        for (size_t k = 0; k < r->faninCount && k < kMaxFanin; ++k)
          if (Shard(r->faninHash[k]) == s) r->faninUse[k] = &t.Use(r->fanin[k], r->faninHash[k]);
      }
    });
  }
  template <class F>
  void ForEach(F f) const {
    for (const NameTable& t : m_Tables) t.ForEach(f);
  }

 private:
  // The table of a hash: its top bits (a table's slots take the low ones).
  int Shard(std::uint64_t h) const { return static_cast<int>((h >> 40) % m_Tables.size()); }
  std::vector<NameTable> m_Tables;
  std::vector<std::deque<std::string>> m_Keys;  // the pad names "PO" + signal, by table
};

// Parses one line into out; false for a blank or comment line. Reads the
// size table only, so lines are parsed side by side.
bool ParseNetlistLine(std::string_view line, ParsedLine& out, const std::map<std::string, int>& sizes) {
  const std::size_t first = line.find_first_not_of(" \t\v\f");
  if (first == std::string_view::npos || line[first] == '#') return false;
  thread_local BenchLine rec;  // its fan-in vector kept from line to line
  out.text = line.substr(first);
  out.parsed = ParseBenchLine(line, rec);
  if (!out.parsed) return true;
  out.kind = rec.kind;
  out.name = rec.name;
  out.nameHash = NameTable::Hash(rec.name);
  if (rec.kind == LineKind::Output) out.padHash = NameTable::Hash("PO" + std::string(rec.name));
  if (rec.kind != LineKind::Gate) return true;
  out.type = rec.type;
  out.faninCount = rec.fanin.size();
  for (std::size_t k = 0; k < rec.fanin.size() && k < kMaxFanin; ++k) {
    out.fanin[k] = rec.fanin[k];
    out.faninHash[k] = NameTable::Hash(rec.fanin[k]);
  }
  out.gateKind = FindGateKind(std::string(rec.type));
  if (out.gateKind && *out.gateKind != GateKind::Dff && out.faninCount <= kMaxFanin) {
    auto it = sizes.find(std::string(rec.name));
    if (it != sizes.end()) out.size = it->second;
  }
  return true;
}

}  // namespace

CReadCkt_1::CReadCkt_1(CCkt* ckt) : CReadCkt(ckt), m_iParseThreads(WorkerThreadsOrOne()) {}

namespace {

// One line of a size file that names a gate, as parsed off the building thread.
struct SizeLine {
  std::string_view gate;
  std::string_view word;  // the size word
  int size = 0;           // from the word: INT_MIN out of range, 0 read as 1
  bool named = false;     // a gate name starts the line
};

// Parses one line; false for a blank line and for a gate without a size word
// (treated as a gate without an entry).
bool ParseSizeLine(std::string_view line, SizeLine& rec) {
  if (line.find_first_not_of(" \t") == std::string_view::npos) return false;
  // Words are separated by runs of spaces (a tab is part of a word); the
  // first two count.
  const size_t gateEnd = std::min(line.find(' '), line.size());
  rec.gate = line.substr(0, gateEnd);
  if (rec.gate.empty()) return true;
  rec.named = true;
  const size_t wordStart = line.find_first_not_of(' ', gateEnd);
  if (wordStart == std::string_view::npos) return false;
  rec.word = line.substr(wordStart, line.find(' ', wordStart) - wordStart);
  const std::string word(rec.word);
  const size_t x = word.find('x');
  rec.size = LeadingInt(x == std::string::npos ? word.c_str() : word.c_str() + x + 1, INT_MIN);
  if (rec.size == 0) rec.size = 1;
  return true;
}

}  // namespace

bool CReadCkt_1::ReadGateSize(const std::string& filename) {
  std::ifstream in(filename);
  if (!in) throw CError("unable to open gate file " + filename, 1, ErrStream::Err, filename);
  const std::string text = ReadWholeFile(in, filename, "gate sizes");
  in.close();
  // The lines are parsed side by side and checked in line order; the entries,
  // the last of each gate's counting, go into the table at the end, in name
  // order (also when a line is refused: the entries before it).
  struct Entry {
    std::string_view gate;
    int size;
    size_t at;  // line order
  };
  std::vector<Entry> entries;
  auto enter = [&] {
    ParallelSort(
        entries,
        [](const Entry& a, const Entry& b) {
          const int c = a.gate.compare(b.gate);
          return c != 0 ? c < 0 : a.at < b.at;
        },
        m_iParseThreads);
    for (size_t i = 0; i < entries.size(); ++i)
      if (i + 1 == entries.size() || entries[i + 1].gate != entries[i].gate)
        gateMapping.insert_or_assign(gateMapping.end(), std::string(entries[i].gate), entries[i].size);
  };
  try {
    linepieces::ParseThenBuild<SizeLine>(
        text, true, m_iParseThreads, m_iPieceBytes, ParseSizeLine, [&](const SizeLine& rec, int lineNo) {
          if (!rec.named)
            ThrowAt(filename, lineNo, "expected a gate name at the start of the line", 1, ErrStream::Err);
          const int size = rec.size;
          if (size != 1 && size != 2 && size != 4 && size != 8 && size != 16)
            ThrowAt(filename, lineNo,
                    "gate " + std::string(rec.gate) + " has " +
                        (size == INT_MIN ? "a size out of range" : "size " + std::to_string(size)) +
                        "; expected 1, 2, 4, 8 or 16 (" + Excerpt(std::string(rec.word)) + ")",
                    1, ErrStream::Err);
          entries.push_back({rec.gate, size, entries.size()});
        });
  } catch (...) {
    enter();
    throw;
  }
  enter();
  return true;
}

bool CReadCkt_1::ReadNetlist(const std::string& filename) {
  std::ifstream in(filename);
  if (!in) throw CError("unable to open ckt file " + filename, 1, ErrStream::Err, filename);
  // The names of the table below view this text (and padNames) while reading.
  const std::string text = ReadWholeFile(in, filename, "a netlist in .bench form");
  in.close();
  int lineNo = 0;
  auto fail = [&](const std::string& what) { ThrowAt(filename, lineNo, what, 1, ErrStream::Err); };

  // Every name met, with what it is: the tables are sized for one new name a
  // line and grow when lines bring more.
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  // With the objects planned (threads to spare), the names of each block are
  // looked up side by side before its build, in tables by hash.
  const bool planned = m_iParseThreads >= kPlanThreads;
  NameTable names(planned ? 0 : lines);
  std::optional<ShardedNames> sharded;
  if (planned) sharded.emplace(m_iParseThreads, lines);
  auto useOf = [&names](NameUse* resolved, std::string_view name, std::uint64_t h) -> NameUse& {
    return resolved ? *resolved : names.Use(name, h);
  };
  // The gates and nets are planned here, made afterwards side by side and
  // entered into the circuit's tables in one sorted pass (also when a line is
  // refused, so that the circuit owns whatever was made).
  BuildPlan plan(!planned, lines);
  std::deque<std::string> padNames;  // owns the keys of the pad names "PO" + signal
  auto onLine = [](int line) { return " on line " + std::to_string(line); };
  auto outputOf = [](std::string_view pad) {
    return "primary output " + std::string(pad.substr(2)) + " (pad " + std::string(pad) + ")";
  };
  // A gate or fan-in name must not be the pad name of a primary output.
  auto checkGateName = [&](std::string_view name, NameUse& u, const char* role) {
    if (u.poLine)
      fail(std::string(role) + " " + std::string(name) + " clashes with " + outputOf(name) + onLine(u.poLine));
    if (!u.gateLine) u.gateLine = lineNo;
  };
  auto adopt = [&] {
    std::vector<std::unique_ptr<CInst>> insts;
    std::vector<std::unique_ptr<CNet>> nets;
    try {
      CPhaseTimer t("  netlist objects");
      plan.Make(insts, nets, m_iParseThreads);
    } catch (...) {
      // Out of memory: the circuit still takes what was made.
      insts.erase(std::remove(insts.begin(), insts.end(), nullptr), insts.end());
      nets.erase(std::remove(nets.begin(), nets.end(), nullptr), nets.end());
      m_pckt->Adopt(std::move(nets), std::move(insts), 1);
      throw;
    }
    // A faulty thread count is left for the analysis to report.
    CPhaseTimer t("  netlist tables");
    m_pckt->Adopt(std::move(nets), std::move(insts), WorkerThreadsOrOne());
  };
  // The lines are parsed side by side and the circuit is built from them in
  // line order on this thread: the same circuit, warnings and first refused
  // line as reading line by line.
  auto build = [&](const ParsedLine& rec, int number) {
    lineNo = number;
    if (!rec.parsed)
      fail("expected INPUT(name), OUTPUT(name) or name = GATE(fan-in, ...), found " + Excerpt(std::string(rec.text)));
    const std::string_view name = rec.name;
    if (rec.kind == LineKind::Input) {
      NameUse& u = useOf(rec.use, name, rec.nameHash);
      if (u.piLine) return;  // repeated declaration
      if (u.inst >= 0)
        fail(!u.defined ? "primary input " + std::string(name) + " is declared after a gate that reads it"
                        : "primary input " + std::string(name) + " is also driven by a gate");
      if (u.poLine)
        fail("primary input " + std::string(name) + " clashes with " + outputOf(name) + onLine(u.poLine));
      u.piLine = lineNo;
      u.pi = AddPI(std::string(name));
    } else if (rec.kind == LineKind::Output) {
      NameUse& u = useOf(rec.use, name, rec.nameHash);
      if (u.pad) return;  // repeated declaration
      NameUse& p = rec.padUse ? *rec.padUse : names.UseKept("PO" + std::string(name), rec.padHash, padNames);
      const std::string padName = "PO" + std::string(name);
      if (p.piLine) fail(outputOf(padName) + " clashes with primary input " + padName + onLine(p.piLine));
      if (p.gateLine) fail(outputOf(padName) + " clashes with signal " + padName + onLine(p.gateLine));
      p.poLine = lineNo;
      u.pad = AddPO(padName);
      if (u.defined)
        std::cerr << "warning: " << filename << ":" << lineNo << ": primary output " << name
                  << " is declared after the gate that drives it and stays unconnected" << std::endl;
    } else {
      const std::string_view d = name;
      const std::optional<GateKind>& kind = rec.gateKind;
      if (!kind)
        fail("gate " + std::string(d) + " is of kind " + std::string(rec.type) +
             "; the gate kinds are NAND, NOR, NOT and DFF: " + kMapHint);
      if (rec.faninCount > kMaxFanin)
        fail("gate " + std::string(d) + " (" + std::string(rec.type) + ") has " + std::to_string(rec.faninCount) +
             " inputs; the gates have one or two: " + kMapHint);
      NameUse& g = useOf(rec.use, d, rec.nameHash);
      if (g.defined) fail("gate " + std::string(d) + " is defined twice");
      if (g.piLine) fail("gate " + std::string(d) + " drives a primary input");
      checkGateName(d, g, "gate");
      NameUse* fanin[kMaxFanin];
      for (size_t k = 0; k < rec.faninCount; ++k) {
        const std::string_view f = rec.fanin[k];
        NameUse& u = useOf(rec.faninUse[k], f, rec.faninHash[k]);
        fanin[k] = &u;
        if (u.piLine) continue;
        checkGateName(f, u, "signal");
        if (!u.readLine) u.readLine = lineNo, u.reader = d;
      }
      g.defined = true;
      if (g.inst < 0) g.inst = plan.NewInst(d);
      const int inst = g.inst;
      if (g.pad) {
        if (g.net < 0) plan.NewNet(d, g);
        plan.AddConn(g, -1, 0, g.pad);
      }
      // Fan-in k (from 1) is input pin "in" + k, on net "net" + the signal.
      for (size_t k = 0; k < rec.faninCount; ++k) {
        plan.AddInPin(inst, k);
        NameUse& u = *fanin[k];
        if (!u.piLine && u.inst < 0) u.inst = plan.NewInst(rec.fanin[k]);
        if (u.net < 0) plan.NewNet(rec.fanin[k], u);
        plan.AddConn(u, inst, static_cast<int>(k), nullptr);
      }
      int size = 1;
      if (*kind != GateKind::Dff) {
        if (rec.size)
          size = rec.size;
        else
          std::cerr << "warning: gate " << d << " has no size in the gate-size file; it takes size 1" << std::endl;
      }
      plan.Define(inst, *kind, size);
    }
  };
  try {
    linepieces::ParseThenBuild<ParsedLine>(
        text, true, m_iParseThreads, m_iPieceBytes,
        [this](std::string_view line, ParsedLine& rec) { return ParseNetlistLine(line, rec, gateMapping); }, build,
        [&sharded](std::vector<ParsedLine*>& recs) {
          if (sharded) sharded->Resolve(recs);
        });
  } catch (...) {
    adopt();
    throw;
  }
  adopt();
  // A signal nothing drives would reach the analysis as a gate without inputs:
  // refused at the first line that reads it (the bytewise least name among
  // those of that line).
  const NameUse* undriven = nullptr;
  std::string_view undrivenName;
  auto undrivenIn = [&](std::string_view name, const NameUse& u) {
    if (u.inst < 0 || u.defined) return;
    if (!undriven || u.readLine < undriven->readLine || (u.readLine == undriven->readLine && name < undrivenName))
      undriven = &u, undrivenName = name;
  };
  names.ForEach(undrivenIn);
  if (sharded) sharded->ForEach(undrivenIn);
  if (undriven) {
    const std::string sig(undrivenName);
    ThrowAt(filename, undriven->readLine,
            "signal " + sig + " is read by gate " + std::string(undriven->reader) +
                " but neither a primary input nor driven by a gate; expected INPUT(" + sig +
                ") or a gate line driving it",
            1, ErrStream::Err);
  }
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
