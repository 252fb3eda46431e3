// The strict source readers and the checks every source meets: what each
// refuses (with the line and the message), what passes with warnings, and the
// BLIF written for what was accepted.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/error.h"
#include "import/source_netlist.h"

namespace {

// The refusal of a source, as "line: message" (line 0 where there is none), or
// "accepted".
std::string Refusal(const std::string& text, const std::string& kind = "bench") {
  // The reader and CheckSource share one try block, so a syntax fault and a fault in the circuit
  // come out in the same form and the case table need not tell them apart.
  try {
    // A kind other than "bench" or "blif" goes to the AIGER reader. The file names given here
    // reappear in the expected messages, so changing one means changing the table below.
    const CSourceNetlist src = kind == "bench"  ? ParseBenchSource(text, "t.bench")
                               : kind == "blif" ? ParseBlifSource(text, "t.blif")
                                                : ParseAigerSource(text, "t.aag");
    // The returned warnings are dropped, so a source that only draws warnings still counts as
    // accepted.
    CheckSource(src);
    return "accepted";
  } catch (const CError& e) {
    // The message carries file and line itself, so a line shows up twice, as in "3: t.bench:3:
    // ...". A fault of the source as a whole gives "0: t.bench: ...", with no line in the message.
    return std::to_string(e.Line()) + ": " + e.what();
  }
}

TEST(SourceNetlist, RefusalsNameTheLineAndWhatWasExpected) {
  struct Case {
    const char* kind;
    const char* text;
    const char* refusal;  // expected line and a part of the message
  };
  // Columns count from 1: in "z = AND(a, b" the bracket is character 8. AIGER literals are twice
  // the variable plus one if inverted, so literal 5 and literal 4 both read variable 2.
  const Case cases[] = {
      // The example that once mapped to a constant: unclosed list, undeclared b.
      {"bench", "INPUT(a)\nOUTPUT(z)\nz = AND(a, b\n",
       "3: t.bench:3: unbalanced parentheses: expected ')' to close the '(' at column 8, found end of line"},
      {"bench", "INPUT(a))\nOUTPUT(z)\nz = NOT(a)\n", "1: t.bench:1: unbalanced parentheses: found ')' at column 9"},
      {"bench", "INPUT(a)\nOUTPUT(z)\nz = AND(a, b)\n",
       "3: t.bench:3: net b is used by gate z but never declared or driven"},
      {"bench", "INPUT(a)\nOUTPUT(y)\nz = NOT(a)\n", "2: t.bench:2: net y is used by an output declaration"},
      {"bench", "INPUT(a)\nOUTPUT(z)\nz = NOT(a)\nz = BUFF(a)\n", "4: t.bench:4: net z is driven twice (first on line 3)"},
      {"bench", "INPUT(a)\nOUTPUT(z)\nz = MUX(a, a)\n", "3: t.bench:3: unknown gate kind \"MUX\"; expected AND, NAND"},
      {"bench", "INPUT(a)\nOUTPUT(z)\nz = NOT(a, a)\n", "3: t.bench:3: NOT gate z has 2 inputs; expected one"},
      {"bench", "INPUT(a)\nOUTPUT(z)\nx = AND(a, z)\nz = NOT(x)\n",
       "3: t.bench:3: combinational loop z -> x -> z"},
      {"bench", "INPUT(a)\nOUTPUT(a)\na = NOT(a)\n", "3: t.bench:3: a is both a primary input (declared on line 1)"},
      {"bench", "# nothing\nINPUT(a)\n", "0: t.bench: empty circuit: expected at least one gate"},
      {"bench", "INPUT(a)\nz = NOT(a)\n", "0: t.bench: empty circuit: expected at least one output declaration"},
      {"bench", "INPUT(a)\nOUTPUT(z)\nz = NOT(a) junk\n", "3: t.bench:3: expected end of line after the fan-in list, found \"junk\""},
      {"bench", "INPUT(a)\nOUTPUT(z)\nz = AND(a,, a)\n", "3: t.bench:3: expected a signal name in the fan-in list of z, found ','"},
      // A loop through a flip-flop is a circuit.
      {"bench", "INPUT(a)\nOUTPUT(q)\nq = DFF(d)\nd = NAND(a, q)\n", "accepted"},
      {"blif", ".model m\n.inputs a\n.outputs z\n.names a b z\n11 1\n.end\n", "4: t.blif:4: net b is used by gate z"},
      {"blif", ".model m\n.inputs a\n.outputs z\n.names a z\n1 1 1\n.end\n", "5: t.blif:5: expected a cover row"},
      {"blif", ".model m\n.inputs a c\n.outputs z\n.latch a z ah c 0\n.end\n", "4: t.blif:4: level-sensitive latch (ah) z"},
      {"blif", ".model m\n.inputs a c k\n.outputs y z\n.latch a y re c 0\n.latch a z re k 0\n.end\n",
       "5: t.blif:5: more than one clock (c, k)"},
      {"blif", ".model m\n.inputs a\n.outputs z\n.subckt sub x=a y=z\n.end\n", "4: t.blif:4: .subckt: hierarchical BLIF"},
      {"aag", "aag 3 1 0 1 1\n2\n6\n6 2 5\n", "4: t.aag:4: literal 5 reads variable 2, which nothing defines"},
      {"aag", "aag 3 2 0 1 1\n2\n4\n6\n6 2 4\n6 4 2\n", "6: t.aag:6: expected a symbol"},  // one AND too many
      {"aag", "aag 2 1 0 1 0\n2\n4\n", "3: t.aag:3: output o0 reads variable 2, which nothing defines"},
  };
  for (const Case& c : cases) {
    const std::string got = Refusal(c.text, c.kind);
    // "accepted" has to match in full. A refusal is compared as a prefix, since rfind with start 0
    // can only match at the beginning, so a row may stop before the end of a long message.
    if (std::string(c.refusal) == "accepted")
      EXPECT_EQ(got, "accepted") << c.text;
    else
      EXPECT_EQ(got.rfind(c.refusal, 0), 0u) << "source:\n" << c.text << "\ngot: " << got;
  }
}

std::string Blif(const CSourceNetlist& src) {
  std::ostringstream s;
  WriteSourceBlif(src, s);
  return s.str();
}

TEST(SourceNetlist, AcceptedBenchIsWrittenAsItWasUnderstood) {
  // Lower-case keywords, blanks before and inside the brackets and a trailing comment are all part
  // of the test, as is q being read by x after a flip-flop breaks the loop q, z, x.
  const CSourceNetlist src = ParseBenchSource(
      "# s\ninput(a)\nINPUT ( b )\nOUTPUT(z)\nOUTPUT(q)\nq = DFF(z)\nz = nand(a, x)\nx = XOR(a, b, q)\n"
      "y = NOR(a, b)   # drives nothing\n",
      "dir/s.bench");
  // Checked before the size test because warnings[0] must exist. Gate y stands on the ninth line
  // of the text, counting the leading comment, and is still written out below.
  const std::vector<std::string> warnings = CheckSource(src);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "dir/s.bench:9: warning: gate y drives nothing (no gate and no output reads it)");
  // The model name is the file name without directory and suffix. NAND is written by its single
  // zero row, "11 0", while XOR lists the rows with an odd number of ones: 100, 010, 001 and 111.
  EXPECT_EQ(Blif(src),
            "# dir/s.bench, as read and checked by corvane-source\n"
            ".model s\n.inputs a b\n.outputs z q\n.latch z q 0\n"
            ".names a x z\n11 0\n"
            ".names a b q x\n100 1\n010 1\n001 1\n111 1\n"
            ".names a b y\n00 1\n.end\n");
}

TEST(SourceNetlist, BinaryAndAsciiAigerGiveTheSameCircuit) {
  // z = !(a & !b), latch l0 = next z with reset 0.
  const std::string symbols = "i0 a\ni1 b\nl0 s\no0 z\nc\nfree text\n";
  // Literals: a is 2, b is 4, the latch is 6 and the AND is 8. The AND reads 5, which is b
  // inverted, and 2; literal 9 is the inverted AND and feeds both the latch and the output.
  const std::string aag = "aag 4 2 1 1 1\n2\n4\n6 9\n9\n8 5 2\n" + symbols;
  // Binary: inputs 2 and 4, latch 6, AND 8 = 5 & 2: deltas 8 - 5 = 3 and 5 - 2 = 3.
  const std::string aig = std::string("aig 4 2 1 1 1\n9\n9\n") + "\x03\x03" + symbols;
  // Both texts get the same file name because it ends up in the heading and the model name, where
  // a difference would break the comparison. That leaves the header word, aag or aig, to tell the
  // two encodings apart.
  const CSourceNetlist a = ParseAigerSource(aag, "t.aag");
  const CSourceNetlist b = ParseAigerSource(aig, "t.aag");
  CheckSource(a);
  CheckSource(b);
  EXPECT_EQ(Blif(a), Blif(b));
  // Equal results could still be equally wrong, so the text is pinned as well. The unnamed AND is
  // called n4 after its variable, and inverted reads go through _inv nets, except that output z
  // inverts n4 directly.
  EXPECT_EQ(Blif(a),
            "# t.aag, as read and checked by corvane-source\n.model t\n.inputs a b\n.outputs z\n"
            ".latch n4_inv s 0\n.names n4 n4_inv\n0 1\n.names b b_inv\n0 1\n.names b_inv a n4\n11 1\n"
            ".names n4 z\n0 1\n.end\n");
}

}  // namespace
