/*
 * Evolves a population of gate-size vectors and keeps an archive of the best genes met across all
 * generations. Init, Start and WriteResults have to be called in that order: Start uses the limits
 * Init copied out of the configuration, and WriteResults uses the gate list, archive and archive
 * records Start leaves behind. Each round prints the sorted generation, merges it into the archive
 * and records it, then applies the stop tests; only a run that goes on breeds, costs, ranks and
 * sorts again.
 */
#include "optimiser/ga.h"

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "common/error.h"
#include "common/kinds.h"
#include "common/randstream.h"
#include "netlist/ckt.h"
#include "optimiser/generation.h"

GA::GA(const CDesignFiles& files, const std::string& configfile, const CAnalysisSetup& setup)
    : m_files(files), m_configfile(configfile), m_setup(setup), m_config(std::make_unique<GAconfig>()) {}

GA::~GA() = default;

void GA::Init() {
  // Both tests are needed: ProcessConfig returns false only for a file it cannot open, while a
  // wrong value just clears the flag CheckValid reads. For a file that cannot be opened no
  // problems are listed and the message is the headline alone.
  if (!m_config->ProcessConfig(m_configfile) || !m_config->CheckValid()) {
    std::string msg = "Wrong GA config file";
    for (const std::string& problem : m_config->m_problems) msg += "\n" + problem;
    throw CError(msg, 1, ErrStream::Out, m_configfile);
  }
  m_max_evol = m_config->max_evol;
  m_halt_cond = m_config->halt_cond;
  // A working copy, because Start shrinks it every generation while RecordConfig still reports the
  // start value from the configuration.
  m_elitism = m_config->elitism;
  m_edr = m_config->edr;
}

namespace {

const char* const kObjectiveName[3] = {"TIMING", "DYNAMIC_POWER", "LEAKAGE_POWER"};
const char* const kStatisticName[4] = {"DIST", "SIGMA", "YIELD", "MEAN"};

// Stream formatting drops trailing zeros, so 0.05 is recorded as "0.05" and not as the "0.050000"
// of std::to_string.
std::string Text(float v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

// Cell word of a gate-size line: "nand", "nor", "not", "dff".
std::string CellWord(const CInst& inst) {
  // A gate without a kind falls back on its cell type text. The word must end up in lower case,
  // since WriteResults compares it with "dff".
  std::string w = inst.Kind() ? GateKindName(*inst.Kind()) : inst.m_CellType;
  for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return w;
}

// One progress line per generation on standard error when it is a terminal.
void ShowProgress(const COptGenerationRecord& r) {
  static const bool show = isatty(STDERR_FILENO) == 1;
  if (!show) return;
  std::fprintf(stderr,
               "-opt generation %d: %ld evaluations, %ld distinct, %ld cache hits; best delay %.6g ps, "
               "dynamic %.6g uW, leakage %.6g uW; archive %d; %.1f s\n",
               r.generation, r.evaluations, r.distinct, r.cacheHits, r.bestDelay_ps, r.bestDynamic_nW * 0.001,
               r.bestLeakage_nW * 0.001, r.archiveSize, r.elapsed_s);
}

// Writes text to path through a temporary file renamed at the end, so that a
// file that exists is complete.
void WriteWhole(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp";
  {
    // The inner block closes the stream before the rename. The flush comes before the test so that
    // an error in writing buffered text is seen while the old file is still in place.
    std::ofstream out(tmp, std::ios::binary);
    out << text;
    out.flush();
    if (!out) throw CError(path + ": cannot write the file", 1, ErrStream::Err, path);
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) throw CError(path + ": cannot write the file (" + ec.message() + ")", 1, ErrStream::Err, path);
}

}  // namespace

bool GA::Start() {
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  // Seeding comes before the population exists, so that no draw made while building it escapes the
  // seed.
  if (m_options.seeded) SeedRand(m_options.seed);
  auto population = std::make_unique<Generation>(m_files, m_config.get(), m_setup);
  Generation& gen = *population;
  gen.SetReuse(m_options.reuse);
  // Every gate as loaded, before any gene is costed.
  m_gates.clear();
  for (const auto& kv : gen.m_ckt->m_InstHash) {
    CGateLine line;
    line.name = kv.first;
    line.cell = CellWord(*kv.second);
    line.size = kv.second->m_fGateSize;
    auto it = gen.m_gateindex_map.find(kv.first);
    // A gate missing from the index map keeps position -1; it never counts as resized and is
    // written with its loaded size.
    if (it != gen.m_gateindex_map.end()) line.position = it->second;
    m_gates.push_back(line);
  }
  // This replaces the whole record, so it has to run before the first RecordGeneration.
  RecordConfig();
  gen.SetUpNetlist();
  gen.CreateFirstGen2();
  gen.ComputeRank();
  gen.SortByRank();

  std::ostream& os = std::cout;
  int g = 0, s = 0;
  for (;;) {
    os << "\nGeneration " << g << " SORTED\n===========================" << '\n';
    gen.Report(os);
    os << "===========================" << '\n';
    const int added = CollectBestGenes(gen);
    // Counts generations in a row that added nothing. With halt_cond 3 and additions of 2, 0, 0,
    // 0, s goes 0, 1, 2, 3 and the run ends after the fourth generation.
    s = added != 0 ? 0 : s + 1;
    os << "\nBest Genes updated: " << added << ", collected so far:" << m_pareto_genes.size() << '\n';
    os << "==========================" << '\n';
    for (size_t k = 0; k < m_pareto_genes.size(); ++k) {
      os << "Gene " << k << "\n=========" << '\n';
      m_pareto_genes[k]->Report(os);
      os << '\n';
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    RecordGeneration(gen, g, added, elapsed);
    ShowProgress(m_record.generations.back());
    // From here g is the number of finished generations, so max_evol 1 stops after the first
    // population without breeding.
    ++g;
    // Both stop tests are equalities, made after the counters moved.
    if (s == m_halt_cond || g == m_max_evol) break;
    // Uses the time taken before this generation was recorded, so a limit of 0 still completes one
    // generation. When a normal stop falls in the same generation, it wins and stoppedByTime is
    // not set.
    if (m_options.timeLimit_s >= 0.0 && elapsed >= m_options.timeLimit_s) {
      m_record.stoppedByTime = true;
      break;
    }
    if (m_config->reproduce_sel == 1)
      gen.Reproduce1(m_elitism);
    else
      gen.Reproduce2(m_elitism);
    gen.ComputeCost();
    gen.ComputeRank();
    gen.SortByRank();
    // Decays after breeding, so the first offspring use the full spread: with elitism 2 and edr
    // 0.5, successive generations are bred with 2, 1 and 0.5.
    m_elitism = m_edr * m_elitism;
  }
  os << g << " Generations are done" << std::endl;
  // Pruning waits until the loop is over, so it cannot affect domination or the halt count. It
  // must precede RecordArchive, whose gene numbers are indices into the pruned archive.
  if (m_config->prune_on) PruneParetoGenes();
  m_record.workers = gen.CostWorkers();
  RecordArchive();
  return true;
}

void GA::RecordConfig() {
  const GAconfig& c = *m_config;
  m_record = COptRecord();
  m_record.present = true;
  m_record.seeded = m_options.seeded;
  m_record.seed = m_options.seed;
  m_record.timeLimit_s = m_options.timeLimit_s;
  m_record.geneLength = c.sizeofgene;
  auto& v = m_record.config;
  v.emplace_back("file", m_configfile);
  v.emplace_back("pop", std::to_string(c.popsize));
  v.emplace_back("reproduce", std::to_string(c.reproduce_sel));
  v.emplace_back("mutation_rate", Text(c.mutation_rate));
  v.emplace_back("crossover_rate", Text(c.crossover_rate));
  v.emplace_back("mutations", std::to_string(c.num_mutations));
  v.emplace_back("crossovers", std::to_string(c.num_crossovers));
  v.emplace_back("new_genes", std::to_string(c.num_newgenes));
  v.emplace_back("elitism", Text(c.elitism));
  v.emplace_back("edr", Text(c.edr));
  v.emplace_back("max_evol", std::to_string(c.max_evol));
  v.emplace_back("halt_cond", std::to_string(c.halt_cond));
  v.emplace_back("timing_constraint_ps", Text(c.timing_cstr));
  v.emplace_back("dynamic_power_constraint_nW", Text(c.dynamic_cstr));
  v.emplace_back("leakage_power_constraint_nW", Text(c.leakage_cstr));
  // The mask keeps the index within the four names.
  v.emplace_back("rank_by", kStatisticName[c.ranking_scheme & 3]);
  v.emplace_back("opt_method", std::to_string(c.opt_method));
  v.emplace_back("prune_on", c.prune_on ? "1" : "0");
  v.emplace_back("prune_target", kObjectiveName[c.prune_target >= 0 && c.prune_target < 3 ? c.prune_target : 0]);
  v.emplace_back("prune_value", Text(c.prune_value));
}

void GA::RecordGeneration(const Generation& gen, int g, int added, double elapsed) {
  COptGenerationRecord r;
  r.generation = g;
  r.evaluations = gen.Evaluations();
  r.cacheHits = gen.CacheHits();
  r.distinct = gen.DistinctVectors();
  // Each objective's minimum is taken on its own, so the three best values may come from three
  // different genes. The first flag makes the first gene's mean the start value whatever the
  // record held.
  double* best[3] = {&r.bestDelay_ps, &r.bestDynamic_nW, &r.bestLeakage_nW};
  for (int o = 0; o < 3; ++o) {
    bool first = true;
    for (const auto& gene : gen.m_genes) {
      const double m = gene->GetData(o, MEAN);
      if (first || m < *best[o]) *best[o] = m;
      first = false;
    }
  }
  r.added = added;
  r.archiveSize = static_cast<int>(m_pareto_genes.size());
  r.elapsed_s = elapsed;
  m_record.generations.push_back(r);
}

// Counts against the sizes as loaded, not against a parent gene: loaded sizes 1, 2, 4 and gene
// sizes 1, 4, 8 give 2.
int GA::Resized(const Gene& gene) const {
  int n = 0;
  for (const CGateLine& line : m_gates)
    if (line.position >= 0 && gene.m_genevec[static_cast<size_t>(line.position)] != line.size) ++n;
  return n;
}

void GA::RecordArchive() {
  m_record.archive.clear();
  for (size_t k = 0; k < m_pareto_genes.size(); ++k) {
    const Gene& gene = *m_pareto_genes[k];
    COptArchiveRecord a;
    // WriteResults uses this index to find the gene again, so the archive must not change between
    // the two calls.
    a.gene = static_cast<int>(k);
    a.delayMean_ps = gene.GetData(TIMING, MEAN);
    a.delaySigma_ps = gene.GetData(TIMING, SIGMA);
    a.dynamicMean_nW = gene.GetData(DYNAMIC_POWER, MEAN);
    a.dynamicSigma_nW = gene.GetData(DYNAMIC_POWER, SIGMA);
    a.leakageMean_nW = gene.GetData(LEAKAGE_POWER, MEAN);
    a.leakageSigma_nW = gene.GetData(LEAKAGE_POWER, SIGMA);
    a.rank = gene.GetRank();
    a.resized = Resized(gene);
    m_record.archive.push_back(a);
  }
}

void GA::WriteResults(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The folder test is needed besides the error code, and a folder that already exists is
  // accepted.
  if (ec || !std::filesystem::is_directory(dir))
    throw CError(dir + ": cannot make the folder for the optimiser's results" + (ec ? " (" + ec.message() + ")" : ""),
                 1, ErrStream::Err, dir);
  const std::string base = (std::filesystem::path(dir) / m_files.name).string();
  for (COptArchiveRecord& a : m_record.archive) {
    const Gene& gene = *m_pareto_genes[static_cast<size_t>(a.gene)];
    std::ostringstream text;
    for (const CGateLine& line : m_gates) {
      text << line.name << ' ' << line.cell;
      // A flip-flop's line carries no size word.
      if (line.cell != "dff") {
        // Every gate gets a line, whether or not the gene covers it. A nand named G10 with size 4
        // is written as "G10 nand_x4".
        const int size = line.position >= 0 ? gene.m_genevec[static_cast<size_t>(line.position)] : line.size;
        text << "_x" << size;
      }
      text << '\n';
    }
    // Kept in the record because the table below takes its last column from it.
    a.gateFile = base + ".gene" + std::to_string(a.gene) + ".bench.gates";
    WriteWhole(a.gateFile, text.str());
    m_record.files.push_back(a.gateFile);
  }
  // Means and sigmas with enough digits to give back the recorded values; the
  // powers in uW as "-stat" prints them.
  std::ostringstream csv;
  csv << "gene,delay_mean_ps,delay_sigma_ps,dynamic_mean_uW,dynamic_sigma_uW,leakage_mean_uW,leakage_sigma_uW,"
         "gates_resized,gate_file\n";
  char buf[64];
  auto num = [&buf](double v) {
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return std::string(buf);
  };
  for (const COptArchiveRecord& a : m_record.archive)
    csv << a.gene << ',' << num(a.delayMean_ps) << ',' << num(a.delaySigma_ps) << ','
        << num(a.dynamicMean_nW * 0.001) << ',' << num(a.dynamicSigma_nW * 0.001) << ','
        << num(a.leakageMean_nW * 0.001) << ',' << num(a.leakageSigma_nW * 0.001) << ',' << a.resized << ','
        << std::filesystem::path(a.gateFile).filename().string() << '\n';
  // The table is written after the gate files it names, so a failure on one of those throws before
  // a new table appears.
  const std::string table = (std::filesystem::path(dir) / "archive.csv").string();
  WriteWhole(table, csv.str());
  m_record.files.push_back(table);
}

// Needs the generation sorted with the highest rank first, because both loops stop at the first
// gene below the top rank. With opt_method 1, a top gene costing 9, 5, 5 removes an archived 10,
// 5, 5 and joins; a second top gene with the same sizes is then turned away.
int GA::CollectBestGenes(Generation& gen) {
  const int N = gen.GetSize();
  const int T = gen.GetTopRank();
  const int rs = m_config->ranking_scheme, om = m_config->opt_method;
  // Archive genes dominated by a new top-ranked gene go first.
  for (int i = 0; i < N && gen.GetGene(i)->GetRank() == T; ++i) {
    const Gene* top = gen.GetGene(i);
    for (auto it = m_pareto_genes.begin(); it != m_pareto_genes.end();) {
      if ((*it)->IsDominatedBy(top, rs, om))
        it = m_pareto_genes.erase(it);
      else
        ++it;
    }
  }
  // Then each top-ranked gene joins unless an archive gene (including those
  // added just before) dominates it or has the same sizes.
  int added = 0;
  for (int i = 0; i < N && gen.GetGene(i)->GetRank() == T; ++i) {
    const Gene* top = gen.GetGene(i);
    bool keep = true;
    for (int e = static_cast<int>(m_pareto_genes.size()) - 1; e >= 0 && keep; --e) {
      const Gene* archived = m_pareto_genes[static_cast<size_t>(e)].get();
      if (top->IsDominatedBy(archived, rs, om) || top->IsSame(archived)) keep = false;
    }
    if (!keep) continue;
    // The archive owns a full copy, so later breeding in the population cannot alter an archived
    // gene.
    auto copy = std::make_unique<Gene>(m_config->sizeofgene, 1);
    *copy = *top;
    m_pareto_genes.push_back(std::move(copy));
    ++added;
  }
  return added;
}

// A value equal to the threshold stays: with prune_value 0.1, a cell of 0.05 is removed and 0.1 is
// kept. The archive may end up empty, and WriteResults then writes only the table's heading.
void GA::PruneParetoGenes() {
  const int row = m_config->prune_target, col = m_config->ranking_scheme;
  for (auto it = m_pareto_genes.begin(); it != m_pareto_genes.end();) {
    if ((*it)->GetData(row, col) < m_config->prune_value)
      it = m_pareto_genes.erase(it);
    else
      ++it;
  }
}

void GA::Report(std::ostream& os) const {
  os << "\nBest Genes collected:" << m_pareto_genes.size() << '\n';
  os << "==========================" << '\n';
  for (size_t k = 0; k < m_pareto_genes.size(); ++k) {
    os << "Gene " << k << "\n=========" << '\n';
    m_pareto_genes[k]->Report(os);
    os << '\n';
  }
  // Lines end without flushing, so the whole report is pushed out once here.
  os.flush();
}

void GA::Report() const { Report(std::cout); }
