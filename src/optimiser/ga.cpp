#include "optimiser/ga.h"

#include <iostream>
#include <string>

#include "common/error.h"
#include "optimiser/generation.h"

GA::GA(const CDesignFiles& files, const std::string& configfile, const CAnalysisSetup& setup)
    : m_files(files), m_configfile(configfile), m_setup(setup), m_config(std::make_unique<GAconfig>()) {}

GA::~GA() = default;

void GA::Init() {
  if (!m_config->ProcessConfig(m_configfile) || !m_config->CheckValid()) {
    std::string msg = "Wrong GA config file";
    for (const std::string& problem : m_config->m_problems) msg += "\n" + problem;
    throw CError(msg, 1, ErrStream::Out, m_configfile);
  }
  m_max_evol = m_config->max_evol;
  m_halt_cond = m_config->halt_cond;
  m_elitism = m_config->elitism;
  m_edr = m_config->edr;
}

bool GA::Start() {
  auto population = std::make_unique<Generation>(m_files, m_config.get(), m_setup);
  Generation& gen = *population;
  gen.SetReuse(m_bReuse);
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
    s = added != 0 ? 0 : s + 1;
    os << "\nBest Genes updated: " << added << ", collected so far:" << m_pareto_genes.size() << '\n';
    os << "==========================" << '\n';
    for (size_t k = 0; k < m_pareto_genes.size(); ++k) {
      os << "Gene " << k << "\n=========" << '\n';
      m_pareto_genes[k]->Report(os);
      os << '\n';
    }
    ++g;
    // Both stop tests are equalities, made after the counters moved.
    if (s == m_halt_cond || g == m_max_evol) break;
    if (m_config->reproduce_sel == 1)
      gen.Reproduce1(m_elitism);
    else
      gen.Reproduce2(m_elitism);
    gen.ComputeCost();
    gen.ComputeRank();
    gen.SortByRank();
    m_elitism = m_edr * m_elitism;
  }
  os << g << " Generations are done" << std::endl;
  if (m_config->prune_on) PruneParetoGenes();
  return true;
}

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
    auto copy = std::make_unique<Gene>(m_config->sizeofgene, 1);
    *copy = *top;
    m_pareto_genes.push_back(std::move(copy));
    ++added;
  }
  return added;
}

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
  os.flush();
}

void GA::Report() const { Report(std::cout); }
