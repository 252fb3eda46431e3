// Reader of AIGER and-inverter graphs, ASCII ("aag") and binary ("aig"): inputs,
// latches (flip-flops), outputs and two-input AND nodes over literals (2 x
// variable + 1 when inverted), with the symbol table naming inputs, latches and
// outputs. Every node becomes a gate of the source netlist: an AND node "n<var>"
// over its operands, an inverted operand through a NOT gate "n<var>_inv" (made
// once), constants as gates "aig_false" and "aig_true", and each output a buffer
// or inverter under its own name.
#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

#include "common/error.h"
#include "import/source_netlist.h"

namespace {

// Turns the bytes of one graph into a CSourceNetlist in a single forward read, with m_pos as the
// cursor shared by the line reader and the binary delta reader. Read takes header, inputs,
// latches, outputs, ANDs and symbols in file order and keeps them as literals. It then fills
// m_name and creates gates last, because an operand may refer to a node defined further on. Signal
// turns a literal into a signal name and adds constant or NOT gates on first use. A broken rule
// ends the read through Fail.
class CAigerReader {
 public:
  CAigerReader(const std::string& bytes, const std::string& file) : m_s(bytes), m_file(file) {}

  // Runs once per object: m_h is appended to, the cursor is not rewound, and the result is moved
  // out at the end.
  CSourceNetlist Read() {
    m_src.file = m_file;
    const std::size_t slash = m_file.find_last_of('/');
    const std::string base = m_file.substr(slash == std::string::npos ? 0 : slash + 1);
    m_src.model = base.substr(0, base.find('.'));
    const std::vector<std::string> head = Words(NextLine());
    if (head.empty() || (head[0] != "aag" && head[0] != "aig"))
      Fail(1, "expected the AIGER header \"aag M I L O A\" or \"aig M I L O A\"");
    m_binary = head[0] == "aig";
    if (head.size() < 6) Fail(1, "expected five numbers M I L O A after " + head[0]);
    for (std::size_t k = 1; k < head.size(); ++k) m_h.push_back(Number(head[k], 1, "a header count"));
    if (head.size() > 10) Fail(1, "expected at most nine header counts");
    for (std::size_t k = 6; k < m_h.size(); ++k)
      if (m_h[k] != 0)
        Fail(1, "constraint, justice and fairness properties are not supported; expected C J F of 0");
    // Bad-state properties (AIGER 1.9) are outputs as older files wrote them.
    const uint64_t B = m_h.size() > 5 ? m_h[5] : 0;
    // O counts the bad-state properties as well, while m_outputs keeps the plain outputs. With 2
    // outputs and 1 bad-state property O is 3, and index 2 is later named as b0.
    const uint64_t M = m_h[0], I = m_h[1], L = m_h[2], O = m_h[3] + B, A = m_h[4];
    m_outputs = m_h[3];
    // Number caps each count at 18 digits, so these sums stay far below 2^64 and cannot wrap.
    if (M > (uint64_t{1} << 30) || I + L + A > M)
      Fail(1, "expected M at least I + L + A (and at most 2^30), found M " + std::to_string(M));
    m_maxVar = M;
    // Every input (ASCII only), latch, output and AND takes at least two bytes.
    const uint64_t entries = (m_binary ? 0 : I) + L + O + A;
    if (entries > m_s.size() / 2)
      Fail(1, "the header counts " + std::to_string(entries) + " inputs, latches, outputs and ANDs, more than the " +
                  std::to_string(m_s.size()) + " bytes of the file can hold");

    std::vector<uint64_t> inputLits(I), latchLits(L), latchNext(L), outputLits(O);
    std::vector<int> latchLine(L), outputLine(O), inputLine(I);
    for (uint64_t k = 0; k < I; ++k) {
      // The line about to be read, since NextLine increments m_line. Binary files list no inputs,
      // so there each input gets the line after the header.
      inputLine[k] = m_line + 1;
      // Binary inputs are implicit and take variables 1 to I, so input 0 is literal 2 and input 1
      // is literal 4.
      inputLits[k] = m_binary ? 2 * (k + 1) : Defined(OneNumber(NextLine(), "an input literal"), 'i');
    }
    for (uint64_t k = 0; k < L; ++k) {
      const std::string text = NextLine();
      latchLine[k] = m_line;
      std::vector<std::string> w = Words(text);
      std::size_t at = 0;
      if (m_binary) {
        // Binary latches follow the inputs: with I = 3, latch 0 is variable 4, literal 8. The line
        // then holds the next-state literal first, so the word index stays at 0.
        latchLits[k] = 2 * (I + k + 1);
      } else {
        if (w.empty()) Fail(m_line, "expected a latch: its literal, next-state literal and optional reset");
        latchLits[k] = Defined(Number(w[at++], m_line, "a latch literal"), 'l');
      }
      if (w.size() <= at) Fail(m_line, "expected the next-state literal of latch " + std::to_string(k));
      // Checks the range alone. The variable may be an AND that comes later, so whether it is
      // defined is settled in Signal.
      latchNext[k] = Literal(Number(w[at++], m_line, "a next-state literal"), m_line);
      if (w.size() > at) {
        const uint64_t init = Number(w[at++], m_line, "a reset value");
        if (init == 1)
          Fail(m_line, "latch " + std::to_string(k) + " starts at 1; the cell library's DFF has no set, expected 0");
        // A latch's own literal as reset means uninitialised in AIGER. It is accepted like 0, and
        // neither value is passed on to the gate.
        if (init != 0 && init != latchLits[k])
          Fail(m_line, "expected the reset value 0, 1 or the latch's own literal");
      }
      if (w.size() > at) Fail(m_line, "expected end of line after the latch");
    }
    for (uint64_t k = 0; k < O; ++k) {
      outputLits[k] = Literal(OneNumber(NextLine(), "an output literal"), m_line);
      outputLine[k] = m_line;
    }
    std::vector<AndNode> ands;
    // Must directly follow the output lines: in a binary file the cursor now stands on the first
    // delta byte.
    ReadAnds(A, I, L, ands);
    ReadSymbols(I, L, O);

    // Names: symbols where given, else i<k>, l<k>, o<k>; AND nodes n<var>.
    for (uint64_t k = 0; k < I; ++k) m_name[inputLits[k] / 2] = Symbol('i', k);
    for (uint64_t k = 0; k < L; ++k) m_name[latchLits[k] / 2] = Symbol('l', k);
    for (const auto& a : ands) m_name[a.lhs / 2] = "n" + std::to_string(a.lhs / 2);

    // All names must be in m_name before this point, because Signal treats a variable without a
    // name as undefined.
    for (uint64_t k = 0; k < I; ++k) m_src.inputs.push_back({m_name[inputLits[k] / 2], inputLine[k]});
    for (uint64_t k = 0; k < L; ++k)
      Gate(SourceGateKind::Dff, m_name[latchLits[k] / 2], {Signal(latchNext[k], latchLine[k])}, latchLine[k]);
    // The operands are evaluated before Gate runs, so a NOT or constant gate made for them lands
    // in the list ahead of the AND that reads it.
    for (const auto& a : ands)
      Gate(SourceGateKind::And, m_name[a.lhs / 2], {Signal(a.rhs0, a.line), Signal(a.rhs1, a.line)}, a.line);
    for (uint64_t k = 0; k < O; ++k) {
      const std::string name = Symbol('o', k);
      const uint64_t lit = outputLits[k];
      m_src.outputs.push_back({name, outputLine[k]});
      // A buffer here would drive the name it reads. For example, output symbol "q" on literal 8,
      // where latch variable 4 is also named "q", needs no gate.
      if (lit >= 2 && !(lit & 1) && m_name[lit / 2] == name) continue;  // the output is the node itself
      // A constant output gets its own constant gate under the output's name and does not go
      // through the shared aig_true or aig_false.
      if (lit < 2) {
        Gate(lit ? SourceGateKind::One : SourceGateKind::Zero, name, {}, outputLine[k]);
      } else {
        if (m_name[lit / 2].empty()) Fail(outputLine[k], "output " + name + " reads variable " + std::to_string(lit / 2) + ", which nothing defines");
        // The inversion is built into the output's own gate: literal 13 gives a NOT that reads the
        // name of variable 6, with no "_inv" gate made for it.
        Gate(lit & 1 ? SourceGateKind::Not : SourceGateKind::Buf, name, {m_name[lit / 2]}, outputLine[k]);
      }
    }
    // A member is not moved implicitly on return, so without std::move the whole netlist would be
    // copied.
    return std::move(m_src);
  }

 private:
  struct AndNode {
    uint64_t lhs, rhs0, rhs1;
    // 0 for nodes of a binary file, which have no line of their own.
    int line;
  };

  [[noreturn]] void Fail(int line, const std::string& what) const {
    ThrowAt(m_file, line, what, 1, ErrStream::Err);
  }

  std::string NextLine() {
    if (m_pos >= m_s.size()) Fail(m_line, "unexpected end of file; expected " + std::to_string(m_line + 1) + " lines at least");
    std::size_t end = m_s.find('\n', m_pos);
    if (end == std::string::npos) end = m_s.size();
    std::string line = m_s.substr(m_pos, end - m_pos);
    // Steps exactly one byte past the newline, which is where binary AND data starts. After a last
    // line without a newline m_pos is size + 1, hence the >= tests on it.
    m_pos = end + 1;
    ++m_line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  // Splits at spaces only. A tab stays inside its word, and Number then refuses it.
  static std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> w;
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && line[i] == ' ') ++i;
      const std::size_t start = i;
      while (i < line.size() && line[i] != ' ') ++i;
      if (i > start) w.push_back(line.substr(start, i - start));
    }
    return w;
  }

  uint64_t Number(const std::string& w, int line, const std::string& what) const {
    // The digit test keeps out signs and blanks that stoull would accept, and the limit of 18
    // digits keeps the value in range so that stoull cannot throw.
    if (w.empty() || w.size() > 18 || w.find_first_not_of("0123456789") != std::string::npos)
      Fail(line, "expected " + what + " (a whole number), found " + Excerpt(w));
    return std::stoull(w);
  }

  uint64_t OneNumber(const std::string& line, const std::string& what) {
    const std::vector<std::string> w = Words(line);
    if (w.size() != 1) Fail(m_line, "expected " + what + " alone on the line, found " + Excerpt(line));
    return Number(w[0], m_line, what);
  }

  uint64_t Literal(uint64_t lit, int line) const {
    // With M = 5, literals up to 11 pass and 12 is refused.
    if (lit / 2 > m_maxVar)
      Fail(line, "literal " + std::to_string(lit) + " is above 2M+1 = " + std::to_string(2 * m_maxVar + 1));
    return lit;
  }

  // A literal that defines a variable: even, not 0 or 1, defined once.
  uint64_t Defined(uint64_t lit, char kind) {
    Literal(lit, m_line);
    if (lit < 2 || (lit & 1))
      Fail(m_line, "expected an even literal of at least 2 to define a variable, found " + std::to_string(lit));
    // Looking up an unseen variable inserts 0, which reads as not yet defined.
    if (m_kind[lit / 2]) Fail(m_line, "variable " + std::to_string(lit / 2) + " is defined twice");
    m_kind[lit / 2] = kind;
    return lit;
  }

  void ReadAnds(uint64_t A, uint64_t I, uint64_t L, std::vector<AndNode>& ands) {
    for (uint64_t k = 0; k < A; ++k) {
      if (!m_binary) {
        const std::vector<std::string> w = Words(NextLine());
        if (w.size() != 3) Fail(m_line, "expected an AND gate: three literals lhs rhs0 rhs1");
        const uint64_t lhs = Defined(Number(w[0], m_line, "a literal"), 'a');
        ands.push_back({lhs, Literal(Number(w[1], m_line, "a literal"), m_line),
                        Literal(Number(w[2], m_line, "a literal"), m_line), m_line});
        continue;
      }
      // The left side is not stored in a binary file. It follows from the position: with I = 2 and
      // L = 0 the first AND is variable 3, literal 6.
      const uint64_t lhs = 2 * (I + L + k + 1);
      const uint64_t d0 = Varint(), d1 = Varint();
      // The tests run in this order because the values are unsigned: d0 > lhs must be ruled out
      // before lhs - d0 is formed. Passing them puts both operands below lhs, so they need no
      // check against M. For lhs 6, deltas 2 and 2 give operands 4 and 2.
      if (d0 == 0 || d0 > lhs || d1 > lhs - d0)
        Fail(0, "AND node " + std::to_string(k) + " at byte " + std::to_string(m_pos) +
                    ": expected lhs > rhs0 >= rhs1, found deltas " + std::to_string(d0) + " and " + std::to_string(d1));
      m_kind[lhs / 2] = 'a';
      ands.push_back({lhs, lhs - d0, lhs - d0 - d1, 0});
    }
  }

  uint64_t Varint() {
    uint64_t x = 0;
    for (int shift = 0;; shift += 7) {
      if (m_pos >= m_s.size()) Fail(0, "unexpected end of file in the binary AND section");
      // Nine bytes, with shifts 0 to 56, fill 63 bits. A tenth would shift bits out of the 64-bit
      // value.
      if (shift > 56) Fail(0, "a delta of the binary AND section at byte " + std::to_string(m_pos) + " is too long");
      const unsigned char c = static_cast<unsigned char>(m_s[m_pos++]);
      // Seven bits per byte, lowest group first, with the top bit set when more follow: bytes 0x82
      // 0x01 give 2 + (1 << 7) = 130.
      x |= uint64_t(c & 0x7f) << shift;
      if (!(c & 0x80)) return x;
    }
  }

  void ReadSymbols(uint64_t I, uint64_t L, uint64_t O) {
    if (m_binary) m_line = 0;  // lines after the binary section are not counted from the file's start
    while (m_pos < m_s.size()) {
      const std::string line = NextLine();
      const int at = m_binary ? 0 : m_line;
      if (line == "c") break;  // comments follow
      if (line.empty()) continue;
      const char kind = line[0];
      const std::size_t sp = line.find(' ');
      if ((kind != 'i' && kind != 'l' && kind != 'o' && kind != 'b' && kind != 'c' && kind != 'j' && kind != 'f') ||
          sp == std::string::npos || sp == 1)
        Fail(at, "expected a symbol \"i<k> name\", \"l<k> name\" or \"o<k> name\", or \"c\", found " + Excerpt(line));
      const uint64_t k = Number(line.substr(1, sp - 1), at, "a symbol index");
      // Kinds c, j and f pass the syntax test but have a limit of 0, as the header check allows
      // none of them, so such a symbol is refused just below.
      const uint64_t limit = kind == 'i' ? I : kind == 'l' ? L : kind == 'o' ? m_outputs : kind == 'b' ? O - m_outputs : 0;
      if (k >= limit) Fail(at, "symbol " + Excerpt(line.substr(0, sp)) + " names nothing in the file");
      const std::string name = line.substr(sp + 1);
      if (name.empty() || name.find_first_of(" \t()#=,\\") != std::string::npos)
        Fail(at, "expected a symbol name without spaces or the characters ( ) , = # \\, found " + Excerpt(name));
      // The key is rebuilt from the number, so "i07" is stored as "i7", the form Symbol looks up.
      // A repeated symbol replaces the earlier one.
      m_symbol[std::string(1, kind) + std::to_string(k)] = name;
    }
  }

  std::string Symbol(char kind, uint64_t k) const {
    // With m_outputs = 2, output 2 looks up "b0". The key doubles as the name when the file gives
    // no symbol.
    const std::string key = kind == 'o' && k >= m_outputs ? "b" + std::to_string(k - m_outputs)
                                                           : std::string(1, kind) + std::to_string(k);
    const auto it = m_symbol.find(key);
    return it == m_symbol.end() ? key : it->second;
  }

  // The signal carrying a literal, with the NOT or constant gate it needs.
  std::string Signal(uint64_t lit, int line) {
    if (lit < 2) {
      const std::string name = lit ? "aig_true" : "aig_false";
      if (!m_made.count(name)) Gate(lit ? SourceGateKind::One : SourceGateKind::Zero, name, {}, line);
      m_made[name] = true;
      return name;
    }
    // The reference stays valid while other names are inserted, since unordered_map does not move
    // its elements on a rehash.
    const std::string& base = m_name[lit / 2];
    if (base.empty()) Fail(line, "literal " + std::to_string(lit) + " reads variable " + std::to_string(lit / 2) + ", which nothing defines");
    if (!(lit & 1)) return base;
    const std::string inv = base + "_inv";
    if (!m_made.count(inv)) Gate(SourceGateKind::Not, inv, {base}, line);
    m_made[inv] = true;
    return inv;
  }

  void Gate(SourceGateKind kind, const std::string& out, std::vector<std::string> in, int line) {
    CSourceGate g;
    g.kind = kind;
    g.out = out;
    g.in = std::move(in);
    g.line = line;
    m_src.gates.push_back(std::move(g));
  }

  // Held by reference, so the caller's bytes must outlive the reader.
  const std::string& m_s;
  std::string m_file;
  std::size_t m_pos = 0;
  int m_line = 0;
  bool m_binary = false;
  std::vector<uint64_t> m_h;
  uint64_t m_maxVar = 0;
  uint64_t m_outputs = 0;  // O of the header; the B properties follow them
  // By variable, only for the variables the file defines or reads (M may be far
  // above their number).
  std::unordered_map<uint64_t, char> m_kind;
  std::unordered_map<uint64_t, std::string> m_name;
  std::map<std::string, std::string> m_symbol;
  // Names of the constant and "_inv" gates already created, so that a second use shares the first
  // gate.
  std::map<std::string, bool> m_made;
  CSourceNetlist m_src;
};

}  // namespace

CSourceNetlist ParseAigerSource(const std::string& bytes, const std::string& file) {
  return CAigerReader(bytes, file).Read();
}
