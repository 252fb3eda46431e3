/*
 * Turns the text of a DEF placement into checked coordinates for one circuit, in two stages. The
 * text is split into tokens that remember their line, and a parser walks them once with a single
 * cursor, collecting what it needs into one record. That stage knows nothing of the circuit; the
 * second matches the record against the netlist and the library, converts the units and gives one
 * location per gate and pad. Both stages stop at the first problem by throwing, so later steps
 * rely on the earlier checks having passed.
 */
#include "import/def_reader.h"

#include <fstream>
#include <map>

#include "common/error.h"
#include "common/text_file.h"
#include "netlist/ckt.h"
#include "netlist/lib.h"

namespace {

struct CDefToken {
  std::string text;
  int line;
};

// White-space separated tokens; "#" starts a comment to the end of the line.
// Quoted strings ("...") are one token.
std::vector<CDefToken> Tokens(const std::string& s) {
  std::vector<CDefToken> out;
  int line = 1;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\n') {
      ++line, ++i;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (c == '"') {
      const std::size_t start = i++;
      while (i < s.size() && s[i] != '"' && s[i] != '\n') ++i;
      ++i;
      out.push_back({s.substr(start, i - start), line});
    } else {
      // Brackets, "+", "-" and ";" get no special treatment: they are tokens of their own only
      // when white space surrounds them, as DEF writes them. "( 10 20 )" gives four tokens, "(10
      // 20)" only two, which the parser does not take as a point. In the same way "#" and a quote
      // count only at the start of a token.
      const std::size_t start = i;
      while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\r' && s[i] != '\n') ++i;
      out.push_back({s.substr(start, i - start), line});
    }
  }
  return out;
}

// m_k is the index of the next unread token, and the helpers that consume either move it past what
// they accepted or throw. m_def fills up along the way, so an object serves for one pass over one
// text.
class CDefParser {
 public:
  CDefParser(const std::string& text, const std::string& file) : m_t(Tokens(text)), m_file(file) {}

  CDefPlacement Parse() {
    m_def.file = m_file;
    while (m_k < m_t.size()) {
      const CDefToken& t = m_t[m_k++];
      if (t.text == "UNITS") {
        Expect("DISTANCE"), Expect("MICRONS");
        m_def.unitsPerMicron = Integer("the database units per micron");
        if (m_def.unitsPerMicron <= 0) Fail(t.line, "expected a positive number of database units per micron");
        Expect(";");
      } else if (t.text == "DIEAREA") {
        int points = 0;
        while (Peek() == "(") {
          ++m_k;
          Integer("a DIEAREA x"), Integer("a DIEAREA y");
          Expect(")");
          ++points;
        }
        // Later steps ask only whether an outline was given, so the points are counted and their
        // coordinates dropped. Two points are the corners of a rectangle, more are a polygon.
        if (points < 2) Fail(t.line, "expected DIEAREA with at least two points ( x y )");
        Expect(";");
        m_def.dieArea = true;
      } else if (t.text == "COMPONENTS" || t.text == "PINS") {
        // The header's line is kept because a gate or pad without an entry has no line of its own
        // and is reported at its section instead.
        const bool comps = t.text == "COMPONENTS";
        (comps ? m_def.componentsLine : m_def.pinsLine) = t.line;
        Integer("the number of " + t.text);
        Expect(";");
        while (Peek() == "-") Object(comps);
        // The object list ends at the first token that is not "-", so a stray word between two
        // entries is reported here as a missing END.
        Expect("END"), Expect(t.text);
      } else if (t.text == "END" && Peek() == "DESIGN") {
        return m_def;
      } else if (IsSection(t.text)) {
        // NETS, SPECIALNETS, VIAS, ...: skipped to their END.
        while (m_k < m_t.size() && !(m_t[m_k].text == "END" && m_k + 1 < m_t.size() && m_t[m_k + 1].text == t.text))
          ++m_k;
        if (m_k >= m_t.size()) Fail(t.line, "expected END " + t.text + ", found end of file");
        // The cursor stands on END followed by the section's own name; both words are stepped
        // over. An END followed by anything else did not stop the search.
        m_k += 2;
      } else {
        // A one-line statement (VERSION, DESIGN, ROW, TRACKS, ...): up to its ";".
        while (m_k < m_t.size() && m_t[m_k - 1].text != ";") ++m_k;
      }
    }
    return m_def;
  }

 private:
  static bool IsSection(const std::string& s) {
    return s == "NETS" || s == "SPECIALNETS" || s == "VIAS" || s == "REGIONS" || s == "GROUPS" ||
           s == "BLOCKAGES" || s == "NONDEFAULTRULES" || s == "PROPERTYDEFINITIONS" || s == "SCANCHAINS" ||
           s == "FILLS" || s == "SLOTS" || s == "STYLES" || s == "PINPROPERTIES" || s == "BEGINEXT";
  }

  [[noreturn]] void Fail(int line, const std::string& what) const { ThrowAt(m_file, line, what, 1, ErrStream::Err); }

  // At the end of the text the last token's line stands in, so a message about a file that breaks
  // off points at its end; 0 means there were no tokens at all.
  int Line() const { return m_k < m_t.size() ? m_t[m_k].line : (m_t.empty() ? 0 : m_t.back().line); }
  // Gives an empty string at the end. No token is empty, so callers can compare the result with a
  // word without a bounds check of their own.
  std::string Peek() const { return m_k < m_t.size() ? m_t[m_k].text : std::string(); }
  std::string Shown() const { return m_k < m_t.size() ? Excerpt(m_t[m_k].text) : "end of file"; }

  const std::string& Expect(const std::string& word) {
    if (Peek() != word) Fail(Line(), "expected " + word + ", found " + Shown());
    return m_t[m_k++].text;
  }

  // Refuses ";" as well as the end of the text, so a missing name is reported where the statement
  // stops and its terminator is not taken for the name.
  std::string Word(const std::string& what) {
    if (m_k >= m_t.size() || m_t[m_k].text == ";") Fail(Line(), "expected " + what + ", found " + Shown());
    return m_t[m_k++].text;
  }

  long long Integer(const std::string& what) {
    const std::string w = Peek();
    std::size_t i = (!w.empty() && (w[0] == '-' || w[0] == '+')) ? 1 : 0;
    // An empty token, as at the end of the text, and a bare sign fail because no digit is left.
    // The limit of 15 characters keeps std::stoll in range and the later product with 6 exact in a
    // double: 999999999999999 x 6 is about 6.0e15, below 2^53, about 9.0e15.
    if (w.size() <= i || w.size() > 15 || w.find_first_not_of("0123456789", i) != std::string::npos)
      Fail(Line(), "expected " + what + " (a whole number), found " + Shown());
    ++m_k;
    return std::stoll(w);
  }

  // "- name [cell] { + KEYWORD ... } ;"
  void Object(bool comp) {
    CDefObject o;
    o.line = m_t[m_k++].line;
    o.name = Word(comp ? "a component name" : "a pin name");
    if (comp) o.cell = Word("the cell of component " + o.name);
    // Each turn handles one "+ KEYWORD" or drops one value of a keyword that is not used. At the
    // end of the text Peek is empty, not ";", so the loop is entered and the test inside reports
    // the unfinished object. If a location is given twice, the last one stays.
    while (Peek() != ";") {
      if (m_k >= m_t.size()) Fail(o.line, "expected ';' to end " + o.name + ", found end of file");
      if (Peek() != "+") {
        ++m_k;
        continue;  // the values of a keyword this reader does not use
      }
      ++m_k;
      const std::string key = Word("a keyword after '+'");
      if (key == "PLACED" || key == "FIXED" || key == "COVER") {
        Expect("(");
        o.x = Integer("an x coordinate"), o.y = Integer("a y coordinate");
        Expect(")");
        o.orient = Word("an orientation (N, S, FN, FS, ...)");
        o.placed = true;
      } else if (key == "DIRECTION") {
        o.direction = Word("a direction");
      }
    }
    ++m_k;
    (comp ? m_def.components : m_def.pins).push_back(std::move(o));
  }

  std::vector<CDefToken> m_t;
  std::string m_file;
  std::size_t m_k = 0;
  CDefPlacement m_def;
};

}  // namespace

CDefPlacement ParseDef(const std::string& text, const std::string& file) { return CDefParser(text, file).Parse(); }

CDefPlacement ReadDef(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CError(path + ": cannot open the DEF file", 1, ErrStream::Err, path);
  return ParseDef(ReadWholeFile(in, path, "a DEF placement"), path);
}

std::vector<CPlacedRecord> PlaceFromDef(const CDefPlacement& def, const CCkt& ckt, const CLib& lib) {
  // Does not return, and the code below depends on that: inst and the map iterators are
  // dereferenced right after the test that would have called it.
  auto fail = [&](int line, const std::string& what) { ThrowAt(def.file, line, what, 1, ErrStream::Err); };
  // 0 marks an absent statement; refusing it here also keeps pu from dividing by zero.
  if (def.unitsPerMicron == 0) fail(0, "no UNITS DISTANCE MICRONS statement; expected the database units per micron");
  if (!def.dieArea) fail(0, "no DIEAREA statement; expected the die's outline");
  // Database units to placement units of 1/6 um, in double precision: dbu x 6 is
  // exact, so the one rounding is the division's (none for a whole result).
  const double units = static_cast<double>(def.unitsPerMicron);
  // With 2000 database units per micron, a coordinate of 1000 becomes 1000 x 6 / 2000 = 3
  // placement units, which is 0.5 um.
  auto pu = [units](long long dbu) { return static_cast<double>(dbu) * 6.0 / units; };
  auto checkPlaced = [&](const CDefObject& o, const char* what) {
    if (!o.placed) fail(o.line, std::string(what) + " " + o.name + " has no location; expected + PLACED ( x y ) or + FIXED ( x y )");
    if (o.orient != "N" && o.orient != "S" && o.orient != "FN" && o.orient != "FS")
      fail(o.line, std::string(what) + " " + o.name + " has orientation " + Excerpt(o.orient) +
                       "; expected N, S, FN or FS (rows are horizontal, cells are not turned)");
  };
  // The values point into the vectors of def, so these must not change while the maps are in use.
  // pads is keyed by the netlist's name of the pad, which can differ from the pin's name in the
  // DEF.
  std::map<std::string, const CDefObject*> gates, pads;
  for (const CDefObject& c : def.components) {
    const CInst* inst = ckt.FindInst(c.name);
    if (!inst) fail(c.line, "component " + c.name + " is not a gate of the netlist");
    if (!lib.FindCell(c.cell) || LowerAscii(c.cell) == "pad")
      fail(c.line, "component " + c.name + " is of cell " + Excerpt(c.cell) + ", which is not in the cell library");
    const std::string key = InstCellKey(*inst);
    // Only the DEF's side is lowered here, so the comparison relies on InstCellKey giving a
    // lower-case key.
    if (LowerAscii(c.cell) != key)
      fail(c.line, "component " + c.name + " is of cell " + c.cell + "; the netlist's gate " + c.name + " is " + key);
    checkPlaced(c, "component");
    if (!gates.emplace(c.name, &c).second) fail(c.line, "component " + c.name + " is placed twice");
  }
  for (const CDefObject& p : def.pins) {
    std::string pad = p.name;
    // An output pin may carry the bare name where the netlist's pad has the PO prefix: pin G17
    // with direction OUTPUT becomes POG17 if G17 matches no pad and POG17 is a primary output.
    // Without that direction the name stays as it is and the next test refuses it.
    if (!ckt.FindPI(pad) && !ckt.FindPO(pad) && p.direction == "OUTPUT" && ckt.FindPO("PO" + pad)) pad = "PO" + pad;
    if (!ckt.FindPI(pad) && !ckt.FindPO(pad))
      fail(p.line, "pin " + p.name + " is neither a primary input nor a primary output of the netlist");
    checkPlaced(p, "pin");
    // The test is on the resolved name, so pins G17 and POG17 that lead to the same pad count as
    // placed twice.
    if (!pads.emplace(pad, &p).second) fail(p.line, "pin " + p.name + " is placed twice");
  }
  std::vector<CPlacedRecord> out;
  // The loops above showed that each DEF entry belongs to the circuit; this one and the next show
  // the reverse, that nothing in the circuit lacks an entry. Walking the circuit's tables also
  // makes the order of the result independent of the order in the DEF.
  for (const auto& [name, inst] : ckt.m_InstHash) {
    (void)inst;
    const auto it = gates.find(name);
    if (it == gates.end())
      fail(def.componentsLine, "gate " + name + " of the netlist has no location; expected a COMPONENTS entry for it");
    out.push_back({name, pu(it->second->x), pu(it->second->y)});
  }
  for (const auto* hash : {&ckt.m_PIHash, &ckt.m_POHash})
    for (const auto& [name, port] : *hash) {
      (void)port;
      const auto it = pads.find(name);
      if (it == pads.end())
        fail(def.pinsLine, "pad " + name + " of the netlist has no location; expected a PINS entry for it");
      out.push_back({name, pu(it->second->x), pu(it->second->y)});
    }
  return out;
}
