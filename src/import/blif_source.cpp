// Strict reader of flat BLIF: one .model with .inputs, .outputs, .names covers,
// .latch flip-flops and .end. Hierarchy (.subckt, a second .model), library
// gates (.gate, .mlatch) and level-sensitive or asynchronous latches are
// refused with the construct and its line.
#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/error.h"
#include "import/source_netlist.h"

namespace {

// Reads a flat model in two stages: LogicalLines reduces the text to word lists with their
// starting lines, and ParseBlifSource walks those lists by their first word. A .names line also
// consumes the cover rows below it, so the walk's index moves inside that branch. Latches become
// flip-flop gates holding just their data input, and clock names are gathered on the side. Once
// all lines are read, the clock is checked against the inputs and the gates, which may have
// appeared in either order.
struct CLogicalLine {
  int line;  // where it starts
  std::vector<std::string> words;
};

// Comments ("#" to the end of the line) dropped, "\" continuations joined.
std::vector<CLogicalLine> LogicalLines(const std::string& text) {
  std::vector<CLogicalLine> out;
  std::vector<std::string> cur;
  int curLine = 0, lineNo = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    // The order matters: with the comment and trailing blanks gone first, a backslash followed by
    // spaces or by a comment still continues the line.
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    bool more = !line.empty() && line.back() == '\\';
    if (more) line.pop_back();
    // Set while no word has been collected, so the number is that of the first physical line with
    // a word on it.
    if (cur.empty()) curLine = lineNo;
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
      const std::size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
      if (i > start) cur.push_back(line.substr(start, i - start));
    }
    // Blank lines produce nothing, so each stored line has at least one non-empty word. The parser
    // relies on that when it reads words[0] and its first character.
    if (!more && !cur.empty()) {
      out.push_back({curLine, std::move(cur)});
      // A moved-from vector has unspecified contents; clear makes it empty for the next line.
      cur.clear();
    }
  }
  // Keeps the words of a text whose last line ends in a continuation.
  if (!cur.empty()) out.push_back({curLine, std::move(cur)});
  return out;
}

// Also true for an empty string, which a constant's row needs; the caller compares the length
// separately.
bool IsCube(const std::string& s) { return s.find_first_not_of("01-") == std::string::npos; }

}  // namespace

CSourceNetlist ParseBlifSource(const std::string& text, const std::string& file) {
  CSourceNetlist src;
  src.file = file;
  if (text.find('\0') != std::string::npos)
    ThrowAt(file, 0, "expected a BLIF text file, found a NUL byte", 1, ErrStream::Err);
  const std::vector<CLogicalLine> lines = LogicalLines(text);
  bool model = false, ended = false;
  std::set<std::string> clocks;
  // Filled from .latch lines only, while clocks also takes the names from .clock.
  std::map<std::string, int> clockLine;  // where each latch clock is first named
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const CLogicalLine& l = lines[i];
    const std::string& key = l.words[0];
    auto fail = [&](const std::string& what) { ThrowAt(file, l.line, what, 1, ErrStream::Err); };
    // A missing .end is accepted, but once it is seen a further non-blank line is an error.
    if (ended) fail("expected nothing after .end, found " + Excerpt(key) + " (more than one model is not supported)");
    if (key == ".model") {
      if (model) fail("a second .model: hierarchical BLIF is not supported; expected one flat model");
      model = true;
      if (l.words.size() > 1) src.model = l.words[1];
      continue;
    }
    // From here on the model counts as begun, so a .model line after, say, .inputs is refused as a
    // second one.
    if (!model && key[0] == '.') {
      // BLIF allows the .model line to be left out; the model is then unnamed.
      model = true;
    }
    if (key == ".inputs" || key == ".outputs") {
      for (std::size_t k = 1; k < l.words.size(); ++k)
        (key == ".inputs" ? src.inputs : src.outputs).push_back({l.words[k], l.line});
    } else if (key == ".names") {
      if (l.words.size() < 2) fail("expected .names <inputs...> <output>, found no signal");
      CSourceGate g;
      g.line = l.line;
      g.kind = SourceGateKind::Cover;
      // The words between the keyword and the last one: ".names a b f" gives inputs a and b and
      // output f.
      g.in.assign(l.words.begin() + 1, l.words.end() - 1);
      g.out = l.words.back();
      const std::size_t n = g.in.size();
      // The output bit shared by the rows so far, 0 until a row has been read.
      char bit = 0;
      // Takes lines until the next one that starts with a dot. Advancing i here keeps the outer
      // loop from seeing the rows as statements.
      while (i + 1 < lines.size() && lines[i + 1].words[0][0] != '.') {
        const CLogicalLine& r = lines[++i];
        auto bad = [&](const std::string& what) { ThrowAt(file, r.line, what, 1, ErrStream::Err); };
        std::string cube, out;
        // A constant has no input column, so its row is the output bit alone.
        if (n == 0 && r.words.size() == 1) {
          out = r.words[0];
        } else if (n > 0 && r.words.size() == 2) {
          cube = r.words[0];
          out = r.words[1];
        } else {
          bad("expected a cover row of " + (n ? std::to_string(n) + " input characters and " : std::string()) +
              "an output bit for " + g.out + ", found " + Excerpt(r.words[0]));
        }
        if (cube.size() != n || !IsCube(cube))
          bad("expected " + std::to_string(n) + " characters of 0, 1 or - for the inputs of " + g.out + ", found " +
              Excerpt(cube));
        if (out != "0" && out != "1") bad("expected the output bit 0 or 1, found " + Excerpt(out));
        // A cover lists either the on-set or the off-set of the function, so rows giving 1 and
        // rows giving 0 cannot be mixed.
        if (bit && out[0] != bit) bad("expected every row of " + g.out + " to give " + bit + ", found " + out);
        bit = out[0];
        // Stored as one string: inputs "1-" with output "1" become "1- 1".
        g.cover.push_back(n ? cube + " " + out : out);
      }
      // Without inputs the gate is a constant: a row "1" gives One, while a row "0" or no row at
      // all gives Zero. With inputs and no rows it stays a Cover whose list is empty.
      if (n == 0) {
        g.kind = bit == '1' ? SourceGateKind::One : SourceGateKind::Zero;
        g.cover.clear();
      }
      src.gates.push_back(std::move(g));
    } else if (key == ".latch") {
      // .latch <input> <output> [<type> <control>] [<init>]
      const std::size_t n = l.words.size();
      if (n < 3 || n > 6) fail("expected .latch <input> <output> [<type> <clock>] [<init>]");
      // The word count tells the optional parts apart: ".latch d q 0" has 4 words, so the last is
      // the initial value, while ".latch d q re clk" has 5 and keeps the default "3", which means
      // unknown.
      std::string type, init = "3";
      if (n == 4) init = l.words[3];
      if (n >= 5) {
        type = l.words[3];
        // NIL stands for no controlling clock, so it must not count as a clock name.
        if (l.words[4] != "NIL") {
          clocks.insert(l.words[4]);
          // emplace leaves an existing entry alone, so messages point to the first latch that uses
          // the clock.
          clockLine.emplace(l.words[4], l.line);
        }
        if (n == 6) init = l.words[5];
      }
      if (type == "ah" || type == "al")
        fail("level-sensitive latch (" + type + ") " + l.words[2] + "; expected edge-triggered flip-flops only");
      if (type == "as") fail("asynchronous latch (as) " + l.words[2] + "; expected edge-triggered flip-flops only");
      if (type == "fe")
        fail("falling-edge flip-flop " + l.words[2] + "; the cell library's DFF takes the rising edge");
      if (!type.empty() && type != "re") fail("expected the latch type re, fe, ah, al or as, found " + Excerpt(type));
      if (init == "1")
        fail("flip-flop " + l.words[2] + " starts at 1; the cell library's DFF has no set, expected 0, 2 or 3");
      // The accepted values are only checked; the gate does not carry them.
      if (init != "0" && init != "2" && init != "3") fail("expected the initial value 0, 1, 2 or 3, found " + Excerpt(init));
      // The set is sorted and free of duplicates, so with more than one entry its first and last
      // are two different names to report.
      if (clocks.size() > 1)
        fail("more than one clock (" + *clocks.begin() + ", " + *clocks.rbegin() + "); expected a single clock");
      CSourceGate g;
      g.line = l.line;
      g.kind = SourceGateKind::Dff;
      // The clock is left out of the fan-in. The data-use test after the loop depends on this,
      // since it takes a fan-in entry with the clock's name as use as data.
      g.in = {l.words[1]};
      g.out = l.words[2];
      src.gates.push_back(std::move(g));
    } else if (key == ".end") {
      ended = true;
    } else if (key == ".clock") {
      for (std::size_t k = 1; k < l.words.size(); ++k) clocks.insert(l.words[k]);
      if (clocks.size() > 1)
        fail("more than one clock (" + *clocks.begin() + ", " + *clocks.rbegin() + "); expected a single clock");
    } else if (key == ".subckt" || key == ".search") {
      fail(key + ": hierarchical BLIF is not supported; expected one flat model (flatten it first)");
    } else if (key == ".gate" || key == ".mlatch") {
      fail(key + ": BLIF mapped onto a gate library is not supported; expected .names and .latch");
    } else if (key.compare(0, 9, ".default_") == 0 || key == ".input_arrival" || key == ".output_required" ||
               key == ".wire_load_slope" || key == ".wire" || key == ".input_drive" || key == ".output_load") {
      // Timing annotations: the analysis takes its own.
    } else if (key[0] == '.') {
      fail("unknown BLIF construct " + Excerpt(key) + "; expected .model, .inputs, .outputs, .names, .latch or .end");
    } else {
      fail("expected a BLIF keyword (.names, .latch, ...), found " + Excerpt(key) + " outside a cover");
    }
  }
  // The flip-flops' clock is implicit in the analyser's netlists: a clock input
  // that feeds only clock pins leaves the input list.
  for (const auto& entry : clockLine) {
    // At most one entry reaches this loop, because a second clock name has already been refused.
    const std::string& clock = entry.first;
    const int line = entry.second;
    bool isInput = false, asData = false;
    for (const CSourceSignal& s : src.inputs) isInput |= s.name == clock;
    // Being a primary output counts as use as data too, so such a clock stays in the input list.
    for (const CSourceSignal& s : src.outputs) asData |= s.name == clock;
    for (const CSourceGate& g : src.gates)
      for (const std::string& f : g.in) asData |= f == clock;
    if (!isInput)
      ThrowAt(file, line, "clock " + clock + " is not a primary input; expected the flip-flops' clock to be an input "
                          "(gated or derived clocks are not supported)", 1, ErrStream::Err);
    // Removes each entry with that name, so a clock listed twice under .inputs goes completely.
    if (!asData)
      src.inputs.erase(std::remove_if(src.inputs.begin(), src.inputs.end(),
                                      [&](const CSourceSignal& s) { return s.name == clock; }),
                       src.inputs.end());
  }
  // Also covers a .model line without a name. The fallback is the file name up to its first dot:
  // "dir/top.v2.blif" gives "top".
  if (src.model.empty()) {
    const std::size_t slash = file.find_last_of('/');
    const std::string base = file.substr(slash == std::string::npos ? 0 : slash + 1);
    src.model = base.substr(0, base.find('.'));
  }
  return src;
}
