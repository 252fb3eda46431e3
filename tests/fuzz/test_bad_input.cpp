// Bad input of every kind, for every reader: an empty file, binary junk, a
// number out of range, a very long line or name, and a file cut off in the
// middle. Each is read (where the format allows it) or refused with a message
// naming the file, the line and what was expected; end to end, every refusal
// reaches standard error with a non-zero status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/fuzz_harness.h"
#include "support/testutil.h"

namespace {

namespace fs = std::filesystem;
using Entry = std::string (*)(const uint8_t*, size_t);

std::string Feed(Entry entry, const std::string& bytes) {
  std::string msg = entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const std::string folder = fuzz::Scratch().string() + "/";
  for (size_t at; (at = msg.find(folder)) != std::string::npos;) msg.erase(at, folder.size());
  return msg;
}

// Bytes of no text format: an executable's header, control characters, NULs.
const std::string kJunk = std::string("\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe\x01(\x80),=\n\x02\x03", 21);
const std::string kLong(70000, 'A');

struct Case {
  const char* what;
  Entry entry;
  std::string input;
  std::string message;  // "" when the input is read
};

}  // namespace

TEST(BadInput, EveryReaderReadsOrNamesFileLineAndWhat) {
  const std::string cut = "... (70000 bytes)";
  const std::string a80(80, 'A');
  const Case cases[] = {
      // Cell library: text outside MODULE ... ENDMODULE blocks is skipped, so an
      // empty or junk file is a library without cells (the driver refuses it).
      {"lib empty", fuzz::CellLibrary, "", ""},
      {"lib junk", fuzz::CellLibrary, kJunk, ""},
      {"lib overflow", fuzz::CellLibrary, "MODULE NAND_X1 1e40 2 ENDMODULE\n",
       "f.lib:1: expected the width of cell NAND_X1, found \"1e40\""},
      {"lib size overflow", fuzz::CellLibrary, "MODULE NAND_X99999999999999999999 1 2 ENDMODULE\n", ""},
      {"lib long name", fuzz::CellLibrary, "MODULE " + kLong + " 1 2 ENDMODULE\n", ""},
      {"lib cut", fuzz::CellLibrary, "MODULE NAND_X1 1 2\n in1 input\n out",
       "f.lib:1: cell NAND_X1 has no ENDMODULE (expected the direction of pin out)"},
      {"lib direction", fuzz::CellLibrary, "MODULE NAND_X1 1 2\n in1 input\n out inout\nENDMODULE\n",
       "f.lib:3: expected the direction of pin out of cell NAND_X1, input or output, found \"inout\""},
      // Netlist.
      {"bench empty", fuzz::Netlist, "",
       "f.bench: the circuit has no end point (no primary output and no flip-flop input), so it has no delay to "
       "analyse"},
      {"bench junk", fuzz::Netlist, kJunk,
       "f.bench:1: expected INPUT(name), OUTPUT(name) or name = GATE(fan-in, ...), found "
       "\"\\x7fELF\\x02\\x01\\x01\\x00\\x00\\x00\\xff\\xfe\\x01(\\x80),=\""},
      {"bench long line", fuzz::Netlist, "INPUT(a)\nb = NOT(a) " + kLong + "\n",
       "f.bench:2: expected INPUT(name), OUTPUT(name) or name = GATE(fan-in, ...), found \"b = NOT(a) " +
           std::string(69, 'A') + "\"... (70011 bytes)"},
      {"bench long name", fuzz::Netlist, "INPUT(" + kLong + ")\nOUTPUT(b)\nb = NOT(" + kLong + ")\n", ""},
      {"bench cut", fuzz::Netlist, "INPUT(a)\nOUTPUT(b)\nb = NAND(a, ",
       "f.bench:3: expected INPUT(name), OUTPUT(name) or name = GATE(fan-in, ...), found \"b = NAND(a, \""},
      // Gate sizes (for the s27 netlist).
      {"gates empty", fuzz::GateSizes, "", ""},
      // Lines are split at spaces only: junk without spaces is a line with no
      // size word, and entries of gates the netlist lacks are not used.
      {"gates junk", fuzz::GateSizes, kJunk, ""},
      {"gates overflow", fuzz::GateSizes, "G5 nand_x99999999999999999999\n",
       "f.bench.gates:1: gate G5 has a size out of range; expected 1, 2, 4, 8 or 16 "
       "(\"nand_x99999999999999999999\")"},
      {"gates long", fuzz::GateSizes, kLong + " nand_x2\n", ""},
      {"gates cut", fuzz::GateSizes, "G17 nand_x2\nn12 no", ""},
      // Placement of s27: the die is the gates' bounding box.
      {"pl empty", fuzz::Placement, "",
       "out.pl: placement spans no area (gates from (32767, 32767) to (0, 0)); the variation grid needs a "
       "positive width and height"},
      {"pl junk", fuzz::Placement, "\n\n\n\n" + kJunk,
       "out.pl:5: expected \"name x y : orientation\" with numeric x and y of at most 1e9 in size, found "
       "\"\\x7fELF\\x02\\x01\\x01\\x00\\x00\\x00\\xff\\xfe\\x01(\\x80),=\""},
      {"pl overflow", fuzz::Placement, "\n\n\n\nG10 1e39 5 : N\n",
       "out.pl:5: expected \"name x y : orientation\" with numeric x and y of at most 1e9 in size, found "
       "\"G10 1e39 5 : N\""},
      {"pl far", fuzz::Placement, "\n\n\n\nG10 2e9 5 : N\n",
       "out.pl:5: expected \"name x y : orientation\" with numeric x and y of at most 1e9 in size, found "
       "\"G10 2e9 5 : N\""},
      {"pl long", fuzz::Placement, "\n\n\n\n" + kLong + " 1 2 : N\nG17 0 0 : N\nn12 5 5 : N\n", ""},
      {"pl cut", fuzz::Placement, "\n\n\n\nG17 0 0 : N\nn12 5",
       "out.pl:6: expected \"name x y : orientation\" with numeric x and y of at most 1e9 in size, found \"n12 5\""},
      // Routing trees of s27: every analysed net needs one.
      {"tre empty", fuzz::RoutingTrees, "", "f.tre: no routing tree for net \"netG0\""},
      {"tre junk", fuzz::RoutingTrees, kJunk, "f.tre: no routing tree for net \"netG0\""},
      {"tre overflow", fuzz::RoutingTrees, "TREE netG0 Pin 1 source 99999999999999999999 0 0\n",
       "f.tre:1: expected an integer x coordinate, found \"99999999999999999999\""},
      {"tre long", fuzz::RoutingTrees, "TREE " + kLong + "\n",
       "f.tre:1: TREE names \"" + a80 + "\"" + cut + ", which is not a net of the circuit"},
      {"tre cut", fuzz::RoutingTrees, "TREE netG0\nPin 1 source 10 20",
       "f.tre:2: expected an integer parent id, found end of file"},
      // Normal table.
      {"table empty", fuzz::NormalTables, "", "norm01.table: expected 301 numbers, found 0"},
      {"table junk", fuzz::NormalTables, kJunk, "norm01.table:1: expected a number, found \"\\x7f" "ELF\\x02\\x01\\x01\\x00\\x00\\x00\\xff\\xfe\\x01(\\x80),=\""},
      {"table overflow", fuzz::NormalTables, "0.5\n1e400\n", "norm01.table:2: expected a number, found \"1e400\""},
      {"table long", fuzz::NormalTables, kLong, "norm01.table:1: expected a number, found \"" + a80 + "\"" + cut},
      {"table cut", fuzz::NormalTables, "0.5 0.503989 0.5", "norm01.table: expected 301 numbers, found 3"},
      // Command line (arguments separated by NULs).
      {"cli empty", fuzz::CommandLine, "", "corvane: missing <ckt_name>"},
      {"cli junk", fuzz::CommandLine, std::string("c\0-T\0\x01\xff", 7),
       "corvane: -T \"\\x01\\xff\": expected one of -stat, -conv, -mc, -mc0, -qmc, -mct, -v (or -V), -opt"},
      {"cli overflow", fuzz::CommandLine, std::string("c17\0-T\0-stat\0" "99999999999\0" "4\0" "3\0" "1\0" "300", 34),
       "corvane: <gridsizeX>: expected a whole number, found \"99999999999\""},
      {"cli long", fuzz::CommandLine, std::string("c17\0-C\0", 7) + kLong,
       "corvane: -C \"" + a80 + "\"" + cut + ": expected -gsrc or -router"},
      {"cli cut", fuzz::CommandLine, std::string("c17\0-T\0-mc\0" "4\0" "4\0" "3\0" "1\0" "300", 22),
       "corvane: -T -mc: missing <loop/monte>, the number of samples"},
      // Optimiser configuration: lines without a space are printed back and
      // ignored, so an empty or junk file is one without a population.
      {"cfg empty", fuzz::OptimiserConfig, "",
       "Wrong GA config file\nga.cfg: no -pop line: expected a population of 5 or more"},
      {"cfg junk", fuzz::OptimiserConfig, kJunk,
       "Wrong GA config file\nga.cfg: no -pop line: expected a population of 5 or more"},
      {"cfg overflow", fuzz::OptimiserConfig, "-pop 5\n-elitism 1e39\n-mutations 1e30\n",
       "Wrong GA config file\nga.cfg:2: -elitism \"1e39\": expected a finite number above 0"},
      {"cfg long", fuzz::OptimiserConfig, "-pop " + kLong + "\n",
       "Wrong GA config file\nga.cfg:1: -pop \"" + a80 + "\"" + cut + ": expected a population of 5 or more"},
      {"cfg cut", fuzz::OptimiserConfig, "-pop 5\n-edr", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Feed(c.entry, c.input), c.message) << c.what;
}

// End to end: whichever input file of a run is junk, the run ends with status
// 1 and a message on standard error that names that file.
TEST(BadInput, DriverNamesTheBadFileOnStandardError) {
  const std::string files[] = {"LIB/finfet22.lib",       "DATA/s27/s27.bench", "DATA/s27/s27.bench.gates",
                               "DATA/s27/out.pl",        "DATA/s27/s27.tre",   "NORMTBL/norm01.table",
                               "NORMTBL/pdfnorm01.table"};
  for (const std::string& bad : files) {
    for (const std::string& content : {std::string(), kJunk}) {
      testutil::TempDir dir("badinput");
      for (const std::string& rel : files) {
        fs::create_directories((dir.path() / rel).parent_path());
        fs::copy_file(fuzz::Example(rel), dir.path() / rel);
      }
      testutil::WriteFile(dir / bad, content);
      const auto r = testutil::RunCorvane(dir, "s27 -T -stat 4 4 3 1 300");
      // A size file without usable entries is legal: every gate then takes
      // size 1, with a warning.
      if (bad == "DATA/s27/s27.bench.gates") {
        EXPECT_EQ(r.status, 0) << r.err;
        continue;
      }
      EXPECT_EQ(r.status, 1) << bad << (content.empty() ? " empty" : " junk") << "\n" << r.out << r.err;
      EXPECT_NE(r.err.find(fs::path(bad).filename().string()), std::string::npos)
          << bad << (content.empty() ? " empty" : " junk") << "\n" << r.err;
    }
  }
}
