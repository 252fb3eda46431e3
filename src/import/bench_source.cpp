// Strict reader of ISCAS ".bench" sources with the general gate set:
//   INPUT(name)   OUTPUT(name)   name = KIND(name, name, ...)   # comment
// Keywords and gate kinds in any letter case, white space free around every
// token. Anything else is refused at its line, saying what was found and what
// was expected; the reader never guesses.
#include <cstddef>
#include <string>
#include <vector>

#include "common/error.h"
#include "import/source_netlist.h"

namespace {

// Reads the text line by line and appends an input, an output or a gate for each line that holds
// more than blanks and a comment. Tokens splits the line, a first pass checks that the parentheses
// balance, and then a cursor moved by expect walks the tokens in grammar order. Gate kinds are
// looked up in kKinds and their fan-in counts checked before the gate is stored. Each line is
// judged alone: signals are kept as names and not matched against other lines.
constexpr std::size_t kMaxXorInputs = 16;  // its cover lists 2^(n-1) cubes

struct CKindName {
  const char* name;
  SourceGateKind kind;
};
// Names must be in capitals here, because they are compared with the output of Upper.
const CKindName kKinds[] = {
    {"AND", SourceGateKind::And}, {"NAND", SourceGateKind::Nand}, {"OR", SourceGateKind::Or},
    {"NOR", SourceGateKind::Nor}, {"NOT", SourceGateKind::Not},   {"INV", SourceGateKind::Not},
    {"BUF", SourceGateKind::Buf}, {"BUFF", SourceGateKind::Buf},  {"XOR", SourceGateKind::Xor},
    {"XNOR", SourceGateKind::Xnor}, {"DFF", SourceGateKind::Dff},
};
// Used in messages only; a new kind must be added to kKinds to be recognised.
const char* const kKindList = "AND, NAND, OR, NOR, NOT, BUFF, XOR, XNOR or DFF";

// Changes ASCII letters only, whatever the locale, and leaves other bytes alone.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Counting '\r' as blank lets files with CRLF line ends read the same as others.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool IsPunct(char c) { return c == '(' || c == ')' || c == ',' || c == '=' || c == '#'; }

struct CToken {
  char kind;  // 'n' name, or the punctuation character itself; 0 at the end of the line
  std::string text;
  std::size_t column;  // 1-based
};

// Always ends with a token of kind 0, so the parser can look at the token under its cursor without
// a bounds check. "a = NOT(b)" gives seven tokens: a, =, NOT, (, b, ) and the end.
std::vector<CToken> Tokens(const std::string& line) {
  std::vector<CToken> out;
  std::size_t i = 0;
  while (i < line.size()) {
    if (IsBlank(line[i])) {
      ++i;
    } else if (line[i] == '#') {
      break;
    } else if (IsPunct(line[i])) {
      out.push_back({line[i], std::string(1, line[i]), i + 1});
      ++i;
    } else {
      const std::size_t start = i;
      while (i < line.size() && !IsBlank(line[i]) && !IsPunct(line[i])) ++i;
      out.push_back({'n', line.substr(start, i - start), start + 1});
    }
  }
  out.push_back({0, std::string(), line.size() + 1});
  return out;
}

std::string Shown(const CToken& t) {
  if (t.kind == 0) return "end of line";
  if (t.kind == 'n') return Excerpt(t.text);
  return std::string("'") + t.kind + "'";
}

}  // namespace

CSourceNetlist ParseBenchSource(const std::string& text, const std::string& file) {
  CSourceNetlist src;
  src.file = file;
  {
    std::size_t slash = file.find_last_of('/');
    std::string base = file.substr(slash == std::string::npos ? 0 : slash + 1);
    src.model = base.substr(0, base.find('.'));
  }
  int lineNo = 0;
  std::size_t pos = 0;
  // The <= gives one extra empty line after a final newline, which is skipped as blank. The loop
  // ends once pos is size + 1.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (line.find('\0') != std::string::npos)
      ThrowAt(file, lineNo, "expected text, found a NUL byte (is this a binary file?)", 1, ErrStream::Err);
    const std::vector<CToken> tok = Tokens(line);
    if (tok.size() == 1) continue;  // blank or comment
    auto fail = [&](const std::string& what) { ThrowAt(file, lineNo, what, 1, ErrStream::Err); };

    // Parentheses first: an unclosed list must not read as a shorter one.
    int depth = 0;
    std::size_t openCol = 0;
    for (const CToken& t : tok) {
      if (t.kind == '(') {
        // Remembers the outermost open parenthesis: "x = AND(a, (b)" ends at depth 1 and reports
        // column 8.
        if (depth++ == 0) openCol = t.column;
      } else if (t.kind == ')' && --depth < 0) {
        fail("unbalanced parentheses: found ')' at column " + std::to_string(t.column) +
             " with no '(' before it");
      }
    }
    if (depth > 0)
      fail("unbalanced parentheses: expected ')' to close the '(' at column " + std::to_string(openCol) +
           ", found end of line");

    std::size_t k = 0;
    // Checks the token under the cursor and steps past it. The returned reference points into tok,
    // which stays unchanged for the rest of the line.
    auto expect = [&](char kind, const std::string& what) -> const CToken& {
      const CToken& t = tok[k];
      if (t.kind != kind) fail("expected " + what + ", found " + Shown(t));
      ++k;
      return t;
    };
    const CToken& first = expect('n', "INPUT(name), OUTPUT(name) or name = GATE(fan-in, ...)");
    const std::string key = Upper(first.text);
    // The '(' decides, so a signal may itself be called INPUT: "input = AND(a, b)" goes on to be
    // read as a gate.
    if ((key == "INPUT" || key == "OUTPUT") && tok[k].kind == '(') {
      ++k;
      const CToken& name = expect('n', "a signal name after " + key + "(");
      expect(')', "')' after the signal name");
      expect(0, "end of line after the declaration");
      (key == "INPUT" ? src.inputs : src.outputs).push_back({name.text, lineNo});
      continue;
    }
    CSourceGate gate;
    gate.out = first.text;
    gate.line = lineNo;
    expect('=', "'=' after the gate output " + first.text);
    const CToken& kindTok = expect('n', "a gate kind (" + std::string(kKindList) + ")");
    const std::string kind = Upper(kindTok.text);
    bool known = false;
    for (const CKindName& kn : kKinds)
      if (kind == kn.name) gate.kind = kn.kind, known = true;
    if (!known) fail("unknown gate kind " + Excerpt(kindTok.text) + "; expected " + kKindList);
    expect('(', "'(' after the gate kind " + kindTok.text);
    // After a comma the loop demands another name, so "AND(a,)" and "AND()" are both refused. The
    // ++k in the condition steps over the comma and is never zero there.
    do gate.in.push_back(expect('n', "a signal name in the fan-in list of " + gate.out).text);
    while (tok[k].kind == ',' && ++k);
    expect(')', "',' or ')' in the fan-in list of " + gate.out);
    expect(0, "end of line after the fan-in list");

    const std::size_t n = gate.in.size();
    const bool single = gate.kind == SourceGateKind::Not || gate.kind == SourceGateKind::Buf ||
                        gate.kind == SourceGateKind::Dff;
    // AND, NAND, OR, NOR, XOR and XNOR may have a single input; the lower bound of one comes from
    // the fan-in loop.
    if (single && n != 1)
      fail(kindTok.text + " gate " + gate.out + " has " + std::to_string(n) + " inputs; expected one");
    if ((gate.kind == SourceGateKind::Xor || gate.kind == SourceGateKind::Xnor) && n > kMaxXorInputs)
      fail(kindTok.text + " gate " + gate.out + " has " + std::to_string(n) + " inputs; expected at most " +
           std::to_string(kMaxXorInputs));
    src.gates.push_back(std::move(gate));
  }
  return src;
}
