#include "optimiser/gaconfig.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iostream>

#include "common/error.h"
#include "common/text_file.h"

namespace {

// Keyword value: the index of value in words, or -1.
int KeywordIndex(const std::string& value, std::initializer_list<const char*> words) {
  int k = 0;
  for (const char* w : words) {
    if (value == w) return k;
    ++k;
  }
  return -1;
}

// atoi with the result held to int range instead of the undefined result of an
// overflow: a count written too large stays a large count, a too negative one
// stays negative.
int ClampedInt(const char* text) {
  errno = 0;
  const long v = std::strtol(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// atof truncated toward zero to an int, held to int range; not-a-number gives 0
// (the caller treats it as invalid).
int TruncatedInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace

bool GAconfig::ProcessConfig(const std::string& filename) {
  std::ifstream in(filename);
  if (!in) {
    std::cerr << "Error: config file " << filename << " doesn't exist" << std::endl;
    return false;
  }
  float replaceRatio = 0.0f;
  bool popGiven = false;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find(' ');
    if (space == std::string::npos) {
      std::cout << line << ": not right option, ignored" << std::endl;
      continue;
    }
    const std::string option = line.substr(0, space);
    // The value keeps its trailing characters, so "ON " is not "ON".
    const size_t start = line.find_first_not_of(' ', space);
    const std::string value = start == std::string::npos ? std::string() : line.substr(start);
    const char* text = value.c_str();

    // A failed check clears valid and keeps the converted value.
    auto fail = [&](const char* expected) {
      valid = false;
      m_problems.push_back(FormatLoc(filename, lineNo, option + " " + Excerpt(value) + ": expected " + expected));
    };
    // A keyword option keeps its previous value on an unknown word.
    auto keyword = [&value](std::initializer_list<const char*> words, int& target, const char* warning) {
      const int k = KeywordIndex(value, words);
      if (k < 0)
        std::cout << warning << std::endl;
      else
        target = k;
    };
    // Probabilities and ratios lie in [0, 1]; not-a-number lies nowhere.
    auto rate = [&](float& target) {
      target = static_cast<float>(std::atof(text));
      if (!(target >= 0.0f && target <= 1.0f)) fail("a number from 0 to 1");
    };
    // Constraints and the selection spread are finite and above 0.
    auto positive = [&](float& target) {
      target = static_cast<float>(std::atof(text));
      if (!(target > 0.0f) || std::isinf(target)) fail("a finite number above 0");
    };
    auto count = [&](int& target) {
      const double v = std::atof(text);
      target = TruncatedInt(v);
      if (std::isnan(v) || target < 0) fail("a count of 0 or more");
    };

    if (option == "-pop") {
      popsize = ClampedInt(text);
      popGiven = true;
      if (popsize <= 4) fail("a population of 5 or more");
    } else if (option == "-incremental") {
      if (value == "ON")
        inc = true;
      else if (value == "OFF")
        inc = false;
      else
        std::cout << "Warning: -incremental option is NOT valid, use default: ON" << std::endl;
    } else if (option == "-reproduce") {
      int k = reproduce_sel - 1;
      keyword({"1", "2"}, k, "Warning: -reproduce option NOT supported, use default: 1");
      reproduce_sel = k + 1;
    } else if (option == "-mutation_rate") {
      rate(mutation_rate);
    } else if (option == "-crossover_rate") {
      rate(crossover_rate);
    } else if (option == "-mutations") {
      count(num_mutations);
    } else if (option == "-crossovers") {
      count(num_crossovers);
    } else if (option == "-replace_ratio") {
      rate(replaceRatio);
    } else if (option == "-elitism") {
      positive(elitism);
    } else if (option == "-edr") {
      edr = static_cast<float>(std::atof(text));
      if (!(edr > 0.0f && edr <= 1.0f)) fail("a factor above 0 and at most 1");
    } else if (option == "-max_evol") {
      max_evol = ClampedInt(text);
      if (max_evol < 1) fail("a generation count of 1 or more");
    } else if (option == "-halt_cond") {
      halt_cond = ClampedInt(text);
      if (halt_cond < 1) fail("a generation count of 1 or more");
    } else if (option == "-timing_constraint") {
      positive(timing_cstr);
    } else if (option == "-dynamic_power_constraint") {
      positive(dynamic_cstr);
    } else if (option == "-leakage_power_constraint") {
      positive(leakage_cstr);
    } else if (option == "-prune_on") {
      if (value == "1")
        prune_on = true;
      else if (value == "0")
        prune_on = false;
      else
        std::cout << "Warning: -prune_on option NOT supported, use default: off" << std::endl;
    } else if (option == "-prune_value") {
      prune_value = static_cast<float>(std::atof(text));
    } else if (option == "-prune_target") {
      keyword({"TIMING", "DYNAMIC_POWER", "LEAKAGE_POWER"}, prune_target,
              "Warning: -prune_target option NOT supported, use default: TIMING ");
    } else if (option == "-rank_by") {
      keyword({"DIST", "SIGMA", "YIELD", "MEAN"}, ranking_scheme,
              "Warning: -rank_by option NOT supported, use default: DIST");
    } else if (option == "-opt_method") {
      keyword({"0", "1", "2"}, opt_method,
              "Warning: -opt_method option NOT supported, use default: 1(multi-object optimization)");
    } else {
      std::cout << "Warning: " << option << " unknown option, ignored" << std::endl;
    }
  }
  if (in.bad()) {
    valid = false;
    m_problems.push_back(FormatLoc(filename, 0, UnreadableWhat(filename, "optimiser settings")));
  }
  // Integer part of a single-precision product; popsize is at least 5 in a
  // valid file and the ratio at most 1, so it fits.
  const float newgenes = static_cast<float>(popsize) * replaceRatio;
  num_newgenes = newgenes >= 0.0f && newgenes < 2147483647.0f ? static_cast<int>(newgenes) : 0;
  if (!popGiven) {
    valid = false;
    m_problems.push_back(FormatLoc(filename, 0, "no -pop line: expected a population of 5 or more"));
  }
  return true;
}
