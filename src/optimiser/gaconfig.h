#pragma once
// Options of the gate-size optimiser, read from its configuration file: one
// option per line, "-keyword value".
#include <string>
#include <vector>

class GAconfig {
 public:
  GAconfig() = default;

  // Reads the configuration file. Returns false only when the file cannot be
  // opened (after "Error: config file <name> doesn't exist" on standard error);
  // a wrong option value clears valid instead and is recorded in m_problems.
  // Lines without a space, unknown options and unknown keyword values are
  // reported on standard output as they are met and otherwise ignored. A file
  // that sets no population (-pop) is not valid: a population of 0 cannot be
  // evolved.
  bool ProcessConfig(const std::string& filename);
  bool CheckValid() const { return valid; }

  bool valid = true;
  int popsize = 0;
  int sizeofgene = 0;           // gates in a gene; set from the gate list, not from the file
  bool inc = true;              // -incremental; read but not used
  int reproduce_sel = 1;        // reproduction scheme, 1 or 2
  float mutation_rate = 0.0f;   // probability that one gate of a gene mutates
  float crossover_rate = 0.0f;  // probability that a parent pair is crossed (scheme 1)
  int num_mutations = 0;        // mutation count of scheme 2
  int num_crossovers = 0;       // crossover count of scheme 2
  int num_newgenes = 0;         // replacement count of scheme 2: popsize x replace ratio
  float elitism = 0.0f;         // start value of the selection spread
  float edr = 1.0f;             // factor applied to the spread after every generation
  int max_evol = 0;             // generation limit
  int halt_cond = 0;            // generations without archive growth at which the run stops
  float timing_cstr = 0.0f;     // delay constraint, ps
  float dynamic_cstr = 0.0f;    // dynamic power constraint, nW
  float leakage_cstr = 0.0f;    // leakage power constraint, nW
  int opt_method = 1;           // dominance rule: 0 delay only, 1 all three objectives, 2 delay by distance
  bool prune_on = false;        // prune the archive after the run
  float prune_value = 0.0f;     // pruning threshold
  int prune_target = 0;         // objective row used for pruning
  int ranking_scheme = 0;       // statistic column used for dominance and pruning

  // Why valid is false: one "file:line: option value: expected ..." per failed
  // check, in file order ("file: ..." for a missing -pop).
  std::vector<std::string> m_problems;
};
