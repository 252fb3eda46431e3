#include "optimiser/generation.h"

#include <cmath>
#include <iostream>
#include <set>
#include <string>
#include <utility>

#include "common/error.h"
#include "engine/timing.h"
#include "netlist/ckt.h"
#include "optimiser/gaconfig.h"

Generation::Generation(const CDesignFiles& files, GAconfig* config, const CAnalysisSetup& setup)
    : m_config(config) {
  CAnalysisSetup keep = setup;
  // Candidates are costed incrementally: the engine keeps every gate's forms.
  keep.reanalysis = true;
  m_design = CDesign::Load(files, keep);
  m_ckt = &m_design->Ckt();
  m_ckt_timing = &m_design->Timing();
  m_ckt_timing->SetReuse(m_bReuse);
  // The gene layout: the gate-size file's names in ascending order, but for a
  // gate named DFF or dff (a flip-flop's size is fixed).
  for (const auto& kv : m_design->GateSizes()) {
    if (kv.first == "DFF" || kv.first == "dff") continue;
    m_gateindex_map[kv.first] = static_cast<int>(m_gatelist.size());
    m_gatelist.push_back(kv.first);
  }
  m_sizeofgene = static_cast<int>(m_gatelist.size());
  m_config->sizeofgene = m_sizeofgene;
}

// Genes first, then the design (engine, trees, model, circuit, library).
Generation::~Generation() {
  m_genes.clear();
  m_design.reset();
}

void Generation::SetUpNetlist() {
  // Without gates to size there is nothing to cross, mutate or cost.
  if (m_sizeofgene == 0)
    throw CError(FormatLoc(m_design->Files().gateSizes, 0,
                           "no sized gates (lines \"<name> <cell>_x<size>\"), so the optimiser has nothing to size"),
                 1, ErrStream::Err, m_design->Files().gateSizes);
  m_ckt_timing->CheckAnalysable();
  m_design->ReadLayout();
  m_ckt_timing->StatTiming();
  m_ckt_timing->ComputeCriticality();
  m_ckt_timing->ClearCriticalPath();
  for (CInst* inst : m_ckt_timing->m_lInstSeq) {
    if (!(inst->m_criticality > 0.0f)) continue;
    // A gate without a gene position (not in the gate list) has nothing to resize.
    auto it = m_gateindex_map.find(inst->m_InstName);
    if (it != m_gateindex_map.end()) m_criticality_gateindex.push_back(it->second);
  }
  m_coster = std::make_unique<CCandidateCoster>(m_design->Files(), m_design->Setup(), m_gatelist, *m_design, m_bReuse);
}

void Generation::SetReuse(bool reuse) {
  m_bReuse = reuse;
  m_ckt_timing->SetReuse(reuse);
}

const CCandidateCost& Generation::Evaluate(const std::vector<int>& sizes) {
  ++m_iEvaluations;
  if (const CCandidateCost* known = m_cache.Find(sizes)) {
    ++m_iCacheHits;
    return *known;
  }
  return m_cache.Insert(sizes, m_coster->CostOn(0, sizes));
}

void Generation::CostGenes(int first) {
  const int N = GetSize();
  std::vector<CSizeVector> block;
  std::set<CSizeVector> inBlock;
  for (int i = first; i < N; ++i) {
    const CSizeVector& v = GetGene(i)->m_genevec;
    if (m_cache.Find(v) || !inBlock.insert(v).second) continue;
    block.push_back(v);
  }
  const std::vector<CCandidateCost> costs = m_coster->CostBlock(block);
  for (size_t k = 0; k < block.size(); ++k) m_cache.Insert(block[k], costs[k]);
  m_iEvaluations += N - first;
  m_iCacheHits += (N - first) - static_cast<long>(block.size());
  for (int i = first; i < N; ++i) SetGeneCost(i);
}

void Generation::SetGeneCost(int i) {
  const CCandidateCost* cost = m_cache.Find(GetGene(i)->m_genevec);
  if (!cost) throw CError("optimiser: internal error: gene " + std::to_string(i) + " was not costed");
  SetGeneCost(i, *cost);
}

void Generation::SetGeneCost(int i, const CCandidateCost& cost) {
  Gene* g = GetGene(i);
  const double sqrt2 = std::sqrt(2.0);
  // Probability of exceeding the constraint cstr and the distance from it in
  // sigmas, for a normal objective with mean mu and sigma s; mean and sigma
  // are what the record shows.
  auto row = [g, sqrt2](int r, float mu, float s, float cstr, float mean, float sigma) {
    const float below = static_cast<float>(0.5 * std::erf(static_cast<double>(cstr - mu) / (sqrt2 * s)) + 0.5);
    g->SetMean(r, mean);
    g->SetSigma(r, sigma);
    g->SetYield(r, 1.0f - below);
    g->SetDist(r, (mu - cstr) / s);
  };
  const CTiming::CStatResult& r = cost.stat;
  const float dMu = static_cast<float>(r.delayMean_ps), dSig = static_cast<float>(r.delaySigma_ps);
  row(TIMING, dMu, dSig, m_config->timing_cstr, dMu, dSig);
  const float pMu = static_cast<float>(r.dynamicMean_nW), pSig = static_cast<float>(r.dynamicSigma_nW);
  row(DYNAMIC_POWER, pMu, pSig, m_config->dynamic_cstr, pMu, pSig);
  // Leakage is log-normal: the defect rate and the distance are taken on its
  // logarithm, whose mean mu_L and sigma sigma_L match the mean m and sigma s.
  const float m = static_cast<float>(r.leakageMean_nW), s = static_cast<float>(r.leakageSigma_nW);
  const float v = s * s + m * m;
  const float lnM = std::log(m), lnV = std::log(v);
  const float muL = static_cast<float>(2.0 * lnM - 0.5 * lnV);
  const float sigL = std::sqrt(lnV - 2.0f * lnM);
  row(LEAKAGE_POWER, muL, sigL, std::log(m_config->leakage_cstr), m, s);
}

void Generation::CreateGene(const std::vector<int>& sizes) { m_genes.push_back(std::make_unique<Gene>(sizes)); }

void Generation::CreateGeneCriticalityRandom() {
  std::vector<int> sizes(static_cast<size_t>(m_sizeofgene), 1);
  for (int p : m_criticality_gateindex) sizes[static_cast<size_t>(p)] = sizechoice[random(5)];
  CreateGene(sizes);
}

void Generation::CreateFirstGen2() {
  const int P = m_config->popsize;
  std::vector<int> w(static_cast<size_t>(m_sizeofgene), 1);
  // Size up the gates of the present critical path step by step (1, 2, 4, 8,
  // 16) until every one of them that has a gene position is at 16.
  for (int i = 0; i < P; ++i) {
    CreateGene(w);
    const CCandidateCost& cost = Evaluate(w);
    SetGeneCost(i, cost);
    int c = 0;
    for (int p : cost.criticalPositions) {
      ++c;
      int& size = w[static_cast<size_t>(p)];
      if (size < 9) {
        size *= 2;
      } else {
        size = 16;
        --c;
      }
    }
    if (c == 0) break;
  }
  // The rest: random on the critical positions, minimal elsewhere. Costing
  // draws nothing, so the genes are drawn first and costed together.
  const int filled = GetSize();
  while (GetSize() < P) CreateGeneCriticalityRandom();
  CostGenes(filled);
}

void Generation::ComputeCost() { CostGenes(0); }

void Generation::ComputeRank() {
  const int N = GetSize();
  for (int i = 0; i < N; ++i) {
    int dominating = 0;
    for (int j = 0; j < N; ++j)
      if (GetGene(i)->IsDominatedBy(GetGene(j), m_config->ranking_scheme, m_config->opt_method)) ++dominating;
    const int rank = N - 1 - dominating;
    GetGene(i)->SetRank(rank);
    if (rank > m_top_rank) m_top_rank = rank;
  }
}

void Generation::SortByRank() {
  std::vector<Gene*> order;
  order.reserve(m_genes.size());
  for (auto& g : m_genes) order.push_back(g.release());
  QuickSort(order, 0, static_cast<int>(order.size()) - 1);
  m_genes.clear();
  for (Gene* g : order) m_genes.emplace_back(g);
}

int Generation::ParentIndex(float elitism) const {
  const int N = GetSize();
  const float u1 = RandUnit();
  const float u2 = RandUnit();
  const float radius = std::sqrt(-2.0f * std::log(u1));
  const float z = static_cast<float>(std::fabs(std::cos(6.2831852 * static_cast<double>(u2)) * radius));
  const float scaled = z * (static_cast<float>(N - 1) * elitism);
  // Integer part modulo N, taken in floating point (exact for an integer-valued
  // double), so that a large spread cannot overflow an int.
  if (!std::isfinite(scaled)) return 0;
  return static_cast<int>(std::fmod(std::trunc(static_cast<double>(scaled)), static_cast<double>(N)));
}

void Generation::Crossover(Gene* a, Gene* b) {
  // One point: the entries from k to the end change places (k = 0 exchanges all).
  const int k = random(m_sizeofgene);
  for (int i = k; i < m_sizeofgene; ++i)
    std::swap(a->m_genevec[static_cast<size_t>(i)], b->m_genevec[static_cast<size_t>(i)]);
}

void Generation::Reproduce1(float elitism) {
  const int N = GetSize();
  std::vector<std::unique_ptr<Gene>> offspring;
  for (int i = 0; i < N; i += 2) {
    auto a = std::make_unique<Gene>(m_sizeofgene, 1);
    auto b = std::make_unique<Gene>(m_sizeofgene, 1);
    *a = *GetGene(ParentIndex(elitism));
    *b = *GetGene(ParentIndex(elitism));
    const float u = RandUnit();
    if (m_config->crossover_rate > u) Crossover(a.get(), b.get());
    a->MutateRandom(m_config->mutation_rate);
    b->MutateRandom(m_config->mutation_rate);
    offspring.push_back(std::move(a));
    offspring.push_back(std::move(b));
  }
  // An odd population drops the last offspring.
  for (int i = 0; i < N; ++i) *GetGene(i) = *offspring[static_cast<size_t>(i)];
}

void Generation::Reproduce2(float elitism) {
  const int N = GetSize();
  // Every count is used minus one: a count of 1 or less does nothing.
  int t = N - 1;
  for (int k = 0; k < m_config->num_newgenes - 1 && t >= 0; ++k) {
    const int parent = ParentIndex(elitism);
    if (parent != t) *GetGene(t) = *GetGene(parent);
    --t;
  }
  for (int k = 0; k < m_config->num_crossovers - 1; ++k) {
    const int r1 = random(N);
    const int r2 = random(N);
    Crossover(GetGene(r1), GetGene(r2));  // draws its point even when r1 == r2, and changes nothing then
  }
  for (int k = 0; k < m_config->num_mutations - 1; ++k)
    GetGene(random(N))->MutateRandom(m_config->mutation_rate, m_criticality_gateindex);
}

void Generation::Report(std::ostream& os) const {
  os << "gate names" << '\n';
  for (const std::string& name : m_gatelist) os << name << '\t';
  for (size_t i = 0; i < m_genes.size(); ++i) {
    os << '\n' << "Gene " << i << "\n=========" << '\n';
    m_genes[i]->Report(os);
  }
  os << std::endl;
}

void Generation::Report() const { Report(std::cout); }
