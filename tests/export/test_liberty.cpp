/*
 * The tests load the example library, write it out as Liberty text and read that text back, so
 * what they check is the finished output rather than the writer's internals. Group cuts the body
 * of a named group out of the text, and Values turns a table inside such a body into rows of
 * numbers. Those numbers are then compared with the gate model functions called directly at the
 * same temperature, input transition and load. The last test feeds the writer unusable options and
 * an incomplete library and expects a CError.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "common/error.h"
#include "device/finfetlibrary.h"
#include "export/liberty.h"
#include "netlist/lib.h"
#include "netlist/module_lib_reader.h"
#include "support/testutil.h"

namespace {

class Liberty : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on a half-read
    // library.
    ASSERT_TRUE(CReadLib_1(&lib).ReadLib(testutil::SourcePath("examples/LIB/finfet22.lib")));
  }
  std::string Write(const CLibertyOptions& opt) {
    std::ostringstream os;
    WriteLiberty(os, lib, opt);
    return os.str();
  }
  // GoogleTest builds a new fixture object for each test, so a test may erase a cell without
  // affecting the others.
  CLib lib;
};

// The body of the first group "<head> {" after position from, braces balanced.
std::string Group(const std::string& text, const std::string& head, size_t from = 0) {
  size_t at = text.find(head + " {", from);
  if (at == std::string::npos) return "";
  // The scan starts on the opening brace, so depth is 1 before any closing brace is met and the
  // unsigned counter can't wrap. For "x {a {b} c}" with head "x" the result is "a {b} c". If the
  // braces never balance, the rest of the text is returned.
  size_t open = text.find('{', at), depth = 0, i = open;
  for (; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && --depth == 0) break;
  }
  return text.substr(open + 1, i - open - 1);
}

// The numbers of a values (...) table, row by row.
std::vector<std::vector<double>> Values(const std::string& group) {
  std::vector<std::vector<double>> rows;
  // Every quoted string in the group counts as a row, so the row count checked below also requires
  // that a table group holds no other quoted text.
  std::regex row("\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(group.begin(), group.end(), row); it != std::sregex_iterator(); ++it) {
    std::vector<double> r;
    // Splitting "0.5, 2" leaves " 2" as the second item; stod skips the leading blank.
    std::stringstream ss((*it)[1].str());
    std::string item;
    while (std::getline(ss, item, ',')) r.push_back(std::stod(item));
    rows.push_back(r);
  }
  return rows;
}

}  // namespace

// Worked example of the gate model: NAND X1 at the nominal parameters, 300 K,
// 1 fF, for a step input and for 10 ps input transitions.
TEST_F(Liberty, ArcsReproduceTheGateModel) {
  // The output transition need not grow with the input transition: here the rising one drops from
  // 20.06 to 18.46 while its delay grows.
  const struct {
    float tin, rise, fall, riseTr, fallTr;
  } cases[] = {{0.0f, 8.348f, 7.919f, 20.06f, 18.41f}, {10.0f, 11.68f, 9.368f, 18.46f, 19.24f}};
  for (const auto& c : cases) {
    const CArcTiming arc = CharacteriseArc("NAND", 1, 300.0f, c.tin, 1.0f);
    EXPECT_NEAR(arc.riseDelay, c.rise, 0.002) << c.tin;
    EXPECT_NEAR(arc.fallDelay, c.fall, 0.002) << c.tin;
    EXPECT_NEAR(arc.riseTransition, c.riseTr, 0.01) << c.tin;
    EXPECT_NEAR(arc.fallTransition, c.fallTr, 0.01) << c.tin;
  }
  EXPECT_FLOAT_EQ(NominalPinCap("NAND", 1, 300.0f), 0.0834976f);
  EXPECT_NEAR(NominalLeakage("NAND", 1, 300.0f), 1.69, 0.01);
}

TEST_F(Liberty, EveryCellWithUnitsThresholdsAndTables) {
  CLibertyOptions opt;
  // 350 K is written in Celsius: 350 - 273.15 = 76.85.
  opt.temperature = 350.0f;
  // Three slews against four loads, so a table with its axes swapped fails the size checks.
  opt.slews = {0, 10, 100};
  opt.loads = {0.5f, 2, 8, 32};
  const std::string text = Write(opt);
  for (const char* attr :
       {"time_unit : \"1ps\";", "capacitive_load_unit (1, ff);", "pulling_resistance_unit : \"1kohm\";",
        "leakage_power_unit : \"1nW\";", "nom_temperature : 76.85;", "input_threshold_pct_rise : 50;",
        "input_threshold_pct_fall : 50;", "output_threshold_pct_rise : 50;", "output_threshold_pct_fall : 50;",
        "slew_lower_threshold_pct_rise : 10;", "slew_lower_threshold_pct_fall : 10;",
        "slew_upper_threshold_pct_rise : 90;", "slew_upper_threshold_pct_fall : 90;",
        "slew_derate_from_library : 1;", "index_1 (\"0, 10, 100\");", "index_2 (\"0.5, 2, 8, 32\");"})
    EXPECT_NE(text.find(attr), std::string::npos) << attr;
  EXPECT_EQ(text.find("PAD"), std::string::npos);

  for (const char* kind : {"NOT", "NAND", "NOR"})
    for (int size : {1, 2, 4, 8, 16}) {
      // The closing parenthesis in the head keeps NAND_X1 from matching NAND_X16.
      const std::string cell = Group(text, std::string("cell (") + kind + "_X" + std::to_string(size) + ")");
      ASSERT_FALSE(cell.empty()) << kind << size;
      const int inputs = std::string(kind) == "NOT" ? 1 : 2;
      // One negative-unate arc per input, each with four 3 x 4 tables.
      size_t at = 0;
      for (int i = 1; i <= inputs; ++i) {
        // The search resumes from the previous pin, so the arc of in1 must come before that of
        // in2. Each table is then the first of its name after the related_pin line.
        at = cell.find("related_pin : \"in" + std::to_string(i) + "\"", at);
        ASSERT_NE(at, std::string::npos) << kind << size << " in" << i;
        for (const char* table : {"cell_rise", "rise_transition", "cell_fall", "fall_transition"}) {
          const auto rows = Values(Group(cell, std::string(table) + " (delay_template)", at));
          ASSERT_EQ(rows.size(), 3u) << kind << size << table;
          for (const auto& r : rows) EXPECT_EQ(r.size(), 4u) << kind << size << table;
        }
      }
      // Area from the footprint in 1/6 um units.
      const CCell* c = lib.FindCell(std::string(kind) + "_x" + std::to_string(size));
      // The match refers into the searched string, so cell must be a named string that outlives m.
      std::smatch m;
      ASSERT_TRUE(std::regex_search(cell, m, std::regex("area : ([0-9.e-]+);")));
      // Both sides are in sixths of a micron, hence the division by 6 x 6: a 3 x 5 footprint gives
      // 15 / 36 = 0.41667.
      EXPECT_NEAR(std::stod(m[1]), c->m_Size.width * c->m_Size.height / 36.0, 1e-5);
    }

  // A table entry is the model at that input transition and load.
  const std::string nor4 = Group(text, "cell (NOR_X4)");
  const auto rise = Values(Group(nor4, "cell_rise (delay_template)"));
  const auto fallTr = Values(Group(nor4, "fall_transition (delay_template)"));
  // Row 1 is the 10 ps slew and column 2 the 8 fF load. The tolerance is relative because the
  // table holds printed, rounded numbers.
  const CArcTiming arc = CharacteriseArc("NOR", 4, 350.0f, 10.0f, 8.0f);
  EXPECT_NEAR(rise[1][2], arc.riseDelay, 1e-5 * arc.riseDelay);
  EXPECT_NEAR(fallTr[1][2], arc.fallTransition, 1e-5 * arc.fallTransition);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(nor4, m, std::regex("capacitance : ([0-9.e-]+);")));
  EXPECT_NEAR(std::stod(m[1]), NominalPinCap("NOR", 4, 350.0f), 1e-5);

  // The flip-flop: clocked on ck, zero clock-to-out and setup.
  const std::string dff = Group(text, "cell (DFF)");
  EXPECT_NE(dff.find("clocked_on : \"ck\";"), std::string::npos);
  EXPECT_NE(dff.find("next_state : \"in1\";"), std::string::npos);
  EXPECT_NE(dff.find("clock : true;"), std::string::npos);
  EXPECT_NE(dff.find("timing_type : rising_edge;"), std::string::npos);
  EXPECT_NE(dff.find("timing_type : setup_rising;"), std::string::npos);
}

TEST_F(Liberty, RefusesBadIndicesAndMissingCells) {
  CLibertyOptions opt;
  // The repeated 10 breaks the strictly increasing order.
  opt.slews = {0, 10, 10};
  EXPECT_THROW(Write(opt), CError);
  // Back to the defaults, so that the empty loads alone cause the next error.
  opt = CLibertyOptions();
  opt.loads = {};
  EXPECT_THROW(Write(opt), CError);
  // The hash is keyed by the lower-case name, while the message is expected to use the upper-case
  // Liberty name.
  lib.m_CellHash.erase("nor_x8");
  try {
    Write(CLibertyOptions());
    FAIL() << "a missing cell must be refused";
  } catch (const CError& e) {
    EXPECT_NE(std::string(e.what()).find("NOR_X8"), std::string::npos) << e.what();
  }
}
