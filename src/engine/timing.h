#pragma once
// The analysis engine. One CTiming is built per analysed circuit over a circuit,
// a routing-tree list and a correlation model that it does not own. It holds the
// timing order of the gates, the start and end points of timing and the summary
// of the last statistical run; every analysis mode is a set of member functions,
// kept in timing_*.cpp files by topic, each in the folder of its concern:
//   engine/timing_level.cpp          construction, levelization, start and end points, checks
//   engine/timing_pincap.cpp         input pin capacitances
//   engine/timing_statdelay.cpp      statistical gate delay per input pin
//   engine/timing_statprop.cpp       statistical propagation and the whole statistical run
//   engine/timing_report.cpp         critical path, criticality, report
//   engine/timing_power.cpp          statistical power, floorplan and power trace
//   engine/timing_incremental.cpp    size changes and incremental re-analysis
//   montecarlo/timing_monte.cpp      deterministic per-sample timing and power (-mc, -mc0, -qmc)
//   montecarlo/timing_validate.cpp   parameter sweeps (-v) and the sampler test (-mct)
//   corners/timing_corner.cpp        corner analysis (-conv)
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/define.h"   // CCorner
#include "common/taskgraph.h"  // CTaskGraph (the propagation's dependencies)
#include "forms/powerpc.h"  // CPowerPC (the two circuit power sums are held by value)

class CCkt;
class CInst;
class CNet;
class CPort;
class CTreeList;
class CSigmaBatch;
class CUntakenSigmas;
class CCorrModel;
class CDelayPC;
class CStatSlope;
class CGridLoadDerv;
class CGridPowerCoef;
class CConn;
class CMonte;

class CTiming {
 public:
  // Candidate arrivals of one gate: input pin -> arrival at that pin plus the
  // pin's gate delay. Ordered by pin name, so candidates are visited in the same
  // order on every run.
  struct PortNameLess {
    bool operator()(const CPort* a, const CPort* b) const;
  };
  typedef std::map<CPort*, CDelayPC, PortNameLess> CandMap;
  // RowDot of a two-input gate's two candidates (CCanonForm::RowDot, the same in
  // either order), taken with their sigmas when they are formed and read by every
  // correlation of the pair at the gate (the maximum, the input probabilities,
  // the output-slope weights).
  struct CandRowDot {
    bool known = false;
    float rows = 0.0f;
    const float* Get() const { return known ? &rows : nullptr; }
  };

  // freq in GHz, temp in K. The power model takes the frequency as GHz x 1e-6
  // so that dynamic power comes out in W.
  CTiming(CCkt* ckt, CCorrModel* corrModel, CTreeList* treeList, float freq, float temp);
  virtual ~CTiming();
  CTiming(const CTiming&) = delete;
  CTiming& operator=(const CTiming&) = delete;

  // ---- Levelization, start and end points (timing_level.cpp) ----
  // Kahn sweep from the primary inputs and flip-flop outputs; fills m_lInstSeq,
  // the net and instance levels and the waves (m_vWaveStart). Run once per
  // engine, then InitNoRmFPath.
  void Levelize();
  // The same with `threads` threads for its tables and waves; on
  // kFlatLevelizeThreads or more the sweep runs over flat tables of the
  // circuit (LevelizeFlat), with the same result. True when it did.
  bool Levelize(int threads);
  static constexpr int kFlatLevelizeThreads = 4;
  // Levelize's sweep over flat tables made side by side; false (nothing
  // changed) for a circuit with nets or gates outside its tables.
  bool LevelizeFlat(int threads);
  int GetInstLevel(CInst* inst);
  int GetNetLevel(CNet* net);
  // Fills m_lTruePO / m_lTruePI and re-arms the per-gate input counters.
  void InitNoRmFPath();
  void AddTruePI(CPort* port);
  void AddTruePO(CPort* port);
  void ClearCriticalPath();
  // Checks made before any analysis: every timed gate has one or two inputs (all
  // offending gates are named in one error), and the circuit has an end point.
  // Throws CError (status 1).
  void CheckAnalysable() const;
  // The second of those checks.
  void CheckEndPoints() const;

  // ---- Input pin capacitance (timing_pincap.cpp) ----
  void UdtInstPinCap();
  void UdtPOPinCap();

  // ---- Statistical gate delay (timing_statdelay.cpp) ----
  void StatInstDelay(CPort* drvport, std::map<std::string, CStatSlope>& statInstTrTf);
  // The same with the pin delays' sigmas taken in `sums`, side by side with the
  // forms already there (flushed before the delays are halved). With arcSigmas
  // false the arc and transition forms of the pins get no sigma when they have
  // rows: only for a plain pass, where nothing reads those sigmas before the
  // forms are cleared (the delays summed from the arcs take their own).
  // A pin delay's sigma is taken where it can be read: with arcSigmas or path
  // records, or when the pin's arrival has no rows (the candidate then copies the
  // delay whole); a plain pass otherwise leaves it untaken, as the candidate
  // summed from it takes its own.
  void StatInstDelay(CPort* drvport, std::map<std::string, CStatSlope>& statInstTrTf, CSigmaBatch& sums,
                     bool arcSigmas = true);
  // sigmas: the batch that takes the four forms' sigmas when they all have rows;
  // null to leave those sigmas untaken. Forms without rows always get theirs at
  // once (sums that read them copy them whole).
  void FinStatInstCoef(CGridLoadDerv& outnetRCderv, int drvloc, const std::string& celltype,
                       int totpin, CGridLoadDerv& gridCap, const CStatSlope& inputSlope, int pinnum,
                       CStatSlope& statInstdelay, CStatSlope& statSlp, float size,
                       CGridPowerCoef& capCoefGrid, CGridPowerCoef& delayCoefGrid,
                       CSigmaBatch* sigmas);

  // ---- Statistical propagation (timing_statprop.cpp) ----
  // One complete statistical timing and power run; writes the floorplan files.
  void StatTiming();
  // The same complete pass on the present gate sizes without the floorplan files
  // (m_Area keeps its value): the candidate costing of a size search. A pass
  // depends on nothing earlier passes left on the engine, so its results equal
  // those of a fresh engine's StatTiming on these sizes, to the last bit.
  void StatTimingPass();
  // Propagation over start points, then the gates of m_PropGraph, each as soon as
  // its drivers are done (on WorkerThreads() threads); returns the circuit delay
  // form.
  CDelayPC StatPert();
  // A gate's candidate arrivals (pin arrival + pin delay) and its output arrival.
  // `untaken` lists pin arrival forms whose sigma a plain pass left untaken
  // (StatSinkForms); one that a candidate copies whole (its delay has no rows)
  // gets its sigma here first.
  void StatPathDelay(CPort* drvport, CandMap& candPath, CandRowDot& dot, CUntakenSigmas* untaken = nullptr);
  void ComputePortATP(CandMap& candPath, const CandRowDot& dot);
  // withSigma false leaves the sigmas of a multi-input gate's output transition
  // forms unset (0): only for a plain pass, where nothing reads them before the
  // forms are released (cleared) after their last reader.
  void StatInstOutSlope(CPort* drvport, CandMap& candPath, const CandRowDot& dot, bool withSigma = true);
  void StatCalNetDepTime(CNet* drvnet, CPort* drvport, bool flag);
  // Pairwise tournament of Clark maxima over a non-empty list, first operand first.
  // With weights, also the weight of every input in the result (in list order):
  // the product of the tightness probabilities on its way through the
  // tournament, the probability that it decides the maximum; they add up to 1.
  // pairRowDot: RowDot of a list of two, when known.
  static CDelayPC StatMax(const std::vector<const CDelayPC*>& distrList,
                          std::vector<double>* weights = nullptr, const float* pairRowDot = nullptr);
  // Statistical maximum over all end points (requires at least one).
  CDelayPC StatCktMax();

  // ---- Critical path, criticality and report (timing_report.cpp) ----
  CPort* FindMaxDelayPort();
  void StoreLongestPath(CPort* EndPort);
  void ComputeCriticality();
  // The same on `threads` threads (1: in reverse timing order on the caller).
  void ComputeCriticality(int threads);
  // ComputeCriticality over the reversed propagation graph (m_CritGraph), run
  // by the threads that call Work, each in a slot of its own (0 .. slots-1;
  // one is enough); Finish, once every Work has returned, rethrows a fault.
  class CCriticalityRun {
   public:
    virtual ~CCriticalityRun() = default;
    virtual void Work(int slot, int worker) = 0;
    virtual void Finish() = 0;
  };
  // Readies such a run; null when there is no propagation graph to reverse.
  std::unique_ptr<CCriticalityRun> StartCriticalityRun(int slots);
  void Report(std::ostream& os) const;
  void Report() const;

  // ---- Statistical power (timing_power.cpp) ----
  // A gate's power forms, their sigmas and the log-leakage rows released;
  // returns the gate's nominal power, uW.
  float UpdateInstPower(CInst* inst, float freq);
  // UpdateInstPower in two steps, so that the sigmas of several gates are taken
  // side by side: the forms without their sigmas (returns the nominal power),
  // then the sigmas of n gates' forms, kPowerSigmaGates gates at a time.
  float InstPowerForms(CInst* inst, float freq);
  void InstPowerSigmas(CInst* const* insts, size_t n);
  static constexpr size_t kPowerSigmaGates = kMaxSigmaGroup / 2;
  // Every gate's power forms (kept on the gates) and the cells' nominal power.
  void StatPower();
  // The circuit sums from the power forms the gates hold.
  void StatPowerSum();
  // StatPower and StatPowerSum in one walk: each gate's forms go into the sums as
  // they are made and are then released (kept when the engine is set up for
  // re-analysis), so that only one gate's power forms exist at a time. The
  // results are those of StatPower followed by StatPowerSum.
  // alongside, when given, is called once for each of asideSlots slots, on
  // threads beside the gates' power forms (the first things handed out); it
  // must share no data with them.
  void StatPowerStream(const std::function<void(int slot, int worker)>& alongside = nullptr, int asideSlots = 1);
  // Writes "circuit.flp" and "circuit.ptrace" into dir (the working directory when
  // empty) and sets m_Area.
  void tempFloorPlan(const std::string& dir = std::string());

  // ---- Incremental re-analysis (timing_incremental.cpp) ----
  // An engine set up for re-analysis keeps, after a statistical pass, every
  // gate's arrival, slope and pin delay forms and every net's wire delay forms,
  // which the incremental pass reads for the gates it does not revisit. Without
  // it (a single "-stat" run) a pass releases them as soon as a gate is done.
  // Set it before the first StatTiming.
  void SetReanalysis(bool keep) { m_bReanalysis = keep; }
  bool IsReanalysis() const { return m_bReanalysis; }
  // Path records: a pass keeps at every pin it times the means and sigmas the
  // path reports read (CPort::m_StatRecord), from the forms it computes, which
  // a plain pass releases. Off by default; the results are the same either way.
  void SetPathRecord(bool on) { m_bPathRecord = on; }
  bool IsPathRecord() const { return m_bPathRecord; }
  // For a run that ends after its pass: the routing trees the pass is done with
  // stay where they are instead of being taken apart node by node (their memory
  // goes back with the process's; CTreeList::LeaveForExit). Nothing after the
  // pass reads them; a later pass or read releases them first.
  void SetTreesLeftForExit(bool on) { m_bTreesLeftForExit = on; }
  // For a run that reports criticalities: StatTiming also computes them
  // (ComputeCriticality) beside the power sums, which read and write none of
  // what it does: on one thread, or on several over the reversed propagation
  // graph when there are threads to spare. The results are those of
  // ComputeCriticality called after the pass.
  void SetCriticalityInPass(bool on) { m_bCriticalityInPass = on; }
  // Records size changes: each named gate whose size differs gets the new size
  // and is marked for re-analysis with the nets of its inputs and their drivers.
  // Names that are not gates of the circuit, and flip-flops, are skipped.
  void UpdateGateSize(const std::vector<std::string>& names, const std::vector<int>& sizes);
  void UpdateGateSize(CInst* inst, int size);
  // Statistical re-analysis after UpdateGateSize, with the placement and trees
  // read again (or kept, see below): only the changed nets, the gates driving
  // or reading them and the gates a change reaches are recomputed. Same results
  // members as StatTiming; the floorplan files are not written. A pass whose
  // die box differs from the previous pass's (a resized gate at the die's edge)
  // moves every cell border, so it runs the whole analysis instead. Requires a
  // StatTiming first on an engine set up for re-analysis. Returns true when the
  // circuit has more than one end point.
  bool StatTimingInc();
  // Reuse across passes (with re-analysis only). The covariance and its
  // principal components depend on neither the gate sizes nor the die box, and
  // the routing trees never change: with reuse on, a pass keeps the trees, cut
  // at the cell borders, for the next pass, and StatTiming/StatTimingInc keep
  // the components while the parameter tables are unchanged. The trees are cut
  // again (read again from the last tree file) only when the die box has moved.
  // The caller then brings the gate centres up to date with
  // CCkt::UdtPlacedSizes instead of reading placement and trees again (trees
  // read again by the caller are taken as new). The results are those of the
  // path without reuse.
  // Turning it off releases kept trees, so that the caller reads them again.
  void SetReuse(bool reuse);
  bool IsReuse() const { return m_bReuse; }
  // One candidate of a size search: UpdateGateSize, then the placement for the
  // new footprints, then StatTimingInc. With reuse the centres come from
  // CCkt::UdtPlacedSizes; without, the placement and the trees are read again
  // from the files of their last reads. Returns what StatTimingInc returns.
  bool EvalGateSizes(const std::vector<std::string>& names, const std::vector<int>& sizes);
  void UdtInstPinCapInc();
  CDelayPC StatPertInc();
  void StatPowerInc();
  void StatPowerSumInc();

  // ---- Monte Carlo, corner and validation runs (timing_monte.cpp, timing_corner.cpp,
  //      timing_validate.cpp) ----
  // Sampled deterministic timing and power, loop samples (at least 1) with scheme
  // type: 0 correlated per grid cell, 1 independent per gate and wire, 2 correlated
  // from scrambled Sobol points (at least 9 samples). Writes "monte.rst",
  // "leakage.rst", "dynamic.rst" and prints the sample means and sigmas.
  void RunMonte(int loop, int type);
  // Deterministic propagation from the start points in timing order; sets
  // m_fMaxDelay. typeMonte -1 evaluates the gates at m_Corner
  // (UdtInstDelay), else at the parameters of sampling scheme typeMonte.
  void Pert(int typePert, int typeMonte, CMonte* sample);
  // Arrival at every sink of net: the net's arrival plus the sink's wire delay.
  void CalNetDepTime(CNet* net, CPort* drvport);
  void MonteUdtPinCap(CMonte& sample, int type);
  void MonteUdtInstDelay(CInst* inst, CMonte* sample, int type);
  // Sum of the gates' leakage (nW) and dynamic power (W); typeMonte other than 0, 1
  // and 2 takes the values at m_Corner. typePert is not used.
  void MontePower(int typePert, int typeMonte, CMonte* sample, float& leakage, float& dynamic);
  // Independent device parameters per gate into CInst::m_MtPara.
  void IidMtInstPara(CMonte& sample);
  // Reset of the per-evaluation state: loads, pin capacitances, path marks, delay.
  void ClearPara();
  // The six device parameters of inst under a sampling scheme (1 the gate's own
  // draw, 0 and 2 the sample of its cell, otherwise the cell's values at m_Corner).
  void MonteInstPara(const CInst* inst, const CMonte* sample, int type, float* para) const;
  // Deterministic arc delays (stored per input pin name) and output slopes (stored
  // on the input pins) of inst at the device parameters para.
  void FinInstArcs(CInst* inst, const float* para);
  // Sink name of a connection in a net's delay map: "inst-pin", or the pad name.
  static std::string SinkName(const CConn* conn);
  // Refuses a sample count below 1 (status 2, naming the mode).
  static void CheckSampleCount(const char* mode, int loop);

  // Corner analysis over all 2^14 combinations of +/-3 sigma selectors; prints the
  // nine summary lines. reuseCorners evaluates each of the 2^12 distinct corners
  // once (the last two selectors are read by no model) with the same results.
  void RunConvTiming(bool reuseCorners = true);
  void ConvTiming(int type);
  void PreTiming(int type);
  void UdtInstDelay(CInst* inst, int type);
  // One corner evaluation at m_Corner, then ClearPara.
  void EvalCorner(float& delay, float& leakage, float& dynamic);

  // Sweep of each device parameter over mean -/+ ParaVar * mean into
  // "logDistribution.txt"; type 1 nominal wires, 0 ideal wires.
  void validateTiming(int type);
  // Reads two grid cells from standard input and prints the sample means, sigmas
  // and correlation of parameters 0 and 1 over loop correlated samples.
  void TestMonte(int loop);

  // ---- Objects the engine works on (not owned) ----
  CCkt* m_pCkt;
  CTreeList* m_pTreeList;
  CCorrModel* m_pCorrModel;

  // Timing order of the gates: each gate comes after the drivers of all its inputs.
  std::vector<CInst*> m_lInstSeq;
  // Waves of the timing order, made with it: maximal runs of consecutive gates none
  // of which reads the output of another of the same run. Wave w holds the gates
  // m_lInstSeq[m_vWaveStart[w]] up to the next wave's start (the last wave up to
  // the end). Sizes do not change the connectivity, so they hold for every pass.
  std::vector<std::size_t> m_vWaveStart;
  // Order of the statistical propagation: the same gates, each in the last wave of
  // the timing order its sinks allow (latest wave = one before its earliest-
  // scheduled timed sink; gates with no timed sink in the last wave), timing
  // order within a wave. A gate still comes after the drivers of its inputs.
  // m_PropGraph: the propagation's dependencies over positions in this order, an
  // edge from each timed driver of a gate's inputs to the gate (one per input
  // pin). The pass runs a gate as soon as its drivers are done, next on the
  // thread that finished the last of them, and starts gates without timed
  // drivers in this order: wide early fan-outs (a multiplier's partial products)
  // are made when their readers are near instead of all at the start.
  std::vector<CInst*> m_lPropSeq;
  CTaskGraph m_PropGraph;
  // m_PropGraph reversed, node v standing for position n - 1 - v: a gate after
  // the gates that read it, the order of its criticality. Made on first use by
  // ComputeCriticality on kCriticalityGraphThreads threads or more, cleared with
  // m_PropGraph.
  CTaskGraph m_CritGraph;
  static constexpr int kCriticalityGraphThreads = 4;
  // In a pass with criticalities, one thread in this many computes them beside
  // the power sums (over m_CritGraph) when there are two such threads or more.
  static constexpr int kCriticalitySlotShare = 5;
  // Start points (primary inputs, then flip-flop outputs) and end points (primary
  // outputs, then flip-flop data inputs not on a net already ended).
  std::vector<CPort*> m_lTruePI;
  std::vector<CPort*> m_lTruePO;
  // Gates resized since the last analysis (incremental re-analysis).
  std::map<std::string, CInst*> m_InstLeakUpdate;
  std::map<std::string, CInst*> m_InstDynUpdate;

  // Results of deterministic runs (Monte Carlo, corners, validation).
  float m_fMaxDelay = 0.0f;
  CPort* m_MaxDelayPort = nullptr;
  CInst* m_MaxDelayInst = nullptr;
  float m_fNomDelay = 0.0f;
  // Sample mean and standard deviation of the circuit delay of the last sampling
  // run (ps), as in m_SampleResult.
  double m_MonteMu = 0.0;
  double m_MonteSig = 0.0;
  // Scrambling seed of the quasi-random run; negative (the default) takes the
  // calendar time in seconds, so every run draws a fresh randomisation.
  long m_lQuasiSeed = -1;
  // Sampling runs: a file recording the finished samples (empty: none), whether
  // a run resumes from it, and the text that identifies the run in it (the
  // command line's circuit, mode and arguments); a checkpoint of another run is
  // refused. m_lStopAfter > 0 ends the run as if interrupted once that many
  // samples are recorded (for testing resumption).
  std::string m_sCheckpoint;
  bool m_bResume = false;
  std::string m_sRunSignature;
  long m_lStopAfter = 0;

  // Results of the last statistical pass (full or incremental), in the units
  // their names give. Reports, the run record and the optimiser read these.
  struct CStatResult {
    double delayMean_ps = 0.0, delaySigma_ps = 0.0;
    double dynamicMean_nW = 0.0, dynamicSigma_nW = 0.0;
    double leakageMean_nW = 0.0, leakageSigma_nW = 0.0;
  };
  CStatResult m_StatResult;
  // Sample statistics of the last sampling run (-mc, -mc0, -qmc): the mean and
  // population sigma of the samples, accumulated in double precision.
  struct CSampleResult {
    double delayMean_ps = 0.0, delaySigma_ps = 0.0;
    double dynamicMean_W = 0.0, dynamicSigma_W = 0.0;
    double leakageMean_nW = 0.0, leakageSigma_nW = 0.0;
  };
  CSampleResult m_SampleResult;

  // The statistical pass's own summary (set with m_StatResult, same units):
  // powers in nW, delays in ps. Sampling runs do not touch them.
  double m_LeakageMu = 0.0;
  double m_DynamicMu = 0.0;
  double m_LeakageSig = 0.0;
  double m_DynamicSig = 0.0;
  double m_DelayMu = 0.0;
  double m_DelaySig = 0.0;
  // Processor clock ticks of the power analysis and of the timing propagation.
  int m_power_compute_runtime = 0;
  int m_timing_compute_runtime = 0;
  // Gates of the most critical path, from the end point backwards.
  std::vector<std::string> m_critical_gatelist;

  // Total leakage and dynamic power of the last sampled or corner evaluation.
  float m_pleakageData = 0.0f;
  float m_pdynamicData = 0.0f;

  // Canonical forms of the circuit leakage (mean and sigma only, nW) and dynamic
  // power (W).
  CPowerPC leakageSum;
  CPowerPC dynamicSum;

  // Work of the last StatTimingInc: gates re-evaluated, gates at which a change
  // stopped (the 0.95 rule of CInst::DelayProp), and whether it ran the whole
  // analysis instead.
  int m_iIncGates = 0;
  int m_iIncStops = 0;
  bool m_bIncFull = false;

  // Summary of the last corner run, as computed before printing.
  struct CCornerSummary {
    float delayMean_ps = 0, delaySigma_ps = 0, delayMax_ps = 0, delayMin_ps = 0;
    float leakMean_nW = 0, leakSigma_nW = 0, leakMax_nW = 0, leakMin_nW = 0;
    float dynMean_W = 0, dynSigma_W = 0, dynMax_W = 0, dynMin_W = 0;
  };
  CCornerSummary m_CornerSummary;

  // The corner at which the deterministic passes evaluate gates, pin loads and
  // wires when they take no sample (pin capacitances of the statistical pass
  // too): every selector at the mean unless a corner run sets its own.
  CCorner m_Corner = CCorner::Mean();

  float m_OptFreq;  // GHz x 1e-6
  float m_OptTemp;  // K
  float m_Area = 0.0f;  // um^2, set by tempFloorPlan

 private:
  // Statistical parasitics of a net's routing tree from its source at m_OptTemp
  // and the wire delay form of every sink; gives the driving pin its statistical
  // load.
  void StatNetRC(CNet* net);
  // A start point: arrival 0 without variation, its net's parasitics and the
  // arrivals at the net's sinks; the net is marked current. Returns the net.
  CNet* StatStartPoint(CPort* port);
  // A gate's pin delay forms (its output net's load must be current) and its
  // candidate arrivals and output arrival.
  // `sums` holds forms whose sigmas are still to be set: they are set with the
  // pin delays'.
  void StatGateArrival(CInst* inst, CandMap& candPath, CandRowDot& dot, CSigmaBatch& sums,
                       CUntakenSigmas& untaken);
  // Marks the timed gates reading net (not the flip-flop data inputs, which end
  // paths) as having a changed input.
  void MarkFanout(CNet* net, CPort* drvport);
  // The running power sums of a walk over the gates in timing order: per cell the
  // first and second raw moments of its leakage (nW, nW^2), the sum of its gates'
  // leakage standard deviations and its gates' log-leakage mean and sigma in
  // timing order; the dynamic sum is dynamicSum itself.
  struct CPowerAccum {
    std::vector<double> A, B, S;
    std::vector<std::vector<std::pair<float, float>>> byCell;
  };
  // A gate's leakage moments as the sums take them: e1 = E[L], e2 = E[L^2],
  // sd = sqrt(e2 - e1^2) for L = exp(Y), Y normal with the log-leakage form's
  // mean and sigma. They depend on the gate alone.
  struct CLeakTerms {
    double e1, e2, sd;
  };
  static CLeakTerms LeakTerms(const CInst* inst);
  void PowerSumAdd(CPowerAccum& acc, const CInst* inst);
  // The same with the gate's leakage moments made beforehand.
  void PowerSumAdd(CPowerAccum& acc, const CInst* inst, const CLeakTerms& leak);
  // The same but for the dynamic sum's entries (CPowerPC::StatSumPowerBegin):
  // the caller adds them.
  void PowerSumAddSliced(CPowerAccum& acc, const CInst* inst, const CLeakTerms& leak);
  // The leakage part of the two above: the cell's moments and its gates' list.
  void PowerSumLeak(CPowerAccum& acc, const CInst* inst, const CLeakTerms& leak);
  void PowerSumEnd(CPowerAccum& acc);
  // Correlation model, trees and their cutting at cell borders for a pass: all
  // built anew, or with reuse kept where they still hold.
  void PrepareStatPass();
  // CheckAnalysable, PrepareStatPass and FullPassBody.
  CDelayPC RunFullPass();
  // The power sums and cell leakage records emptied, the changed-port marks
  // cleared: the start of every complete pass.
  void ResetPassSums();
  // Pin capacitances, propagation and power of a complete pass; returns the
  // circuit delay form.
  CDelayPC FullPassBody();
  bool Reusing() const { return m_bReuse && m_bReanalysis; }
  // The die box differs from that of the last statistical pass.
  bool DieBoxMoved() const;
  // Splits m_lInstSeq into m_vWaveStart, then makes m_lPropSeq and m_PropGraph.
  void SplitWaves();
  // Position of a gate in m_lInstSeq, -1 for a gate not in it.
  long SeqIndex(const CInst* inst) const;
  // Calls f(position) for each input pin of inst whose driver is a gate of m_lInstSeq.
  template <class F>
  void ForEachDriverPos(const CInst* inst, F f) const;
  // The work at one gate, shared by the full and the incremental pass: the input
  // forms a plain pass left to it, its output net's parasitics, its pin delay
  // forms and candidate arrivals, then (when the change goes on) its output
  // slope and the arrivals at its net's sinks; its summary arrival; its net
  // marked current. The full pass recomputes the net and the input
  // probabilities and always goes on. The incremental pass recomputes the net
  // when it changed (or its tree was read again) and goes on when the net
  // changed or CInst::DelayProp says so. Returns whether it went on. Touches
  // only the gate, its pins, its output net and that net's sinks.
  enum class EGatePass { Full, Incremental };
  bool VisitGate(CInst* inst, EGatePass pass);
  // One gate of the full pass: VisitGate, then, without re-analysis, the release
  // of the forms nothing reads any more.
  void StatGate(CInst* inst);
  // The arrival forms of the gate's input pins that a plain pass left to it.
  // With InputSigmas() their sigmas are left to `sums` (nothing reads them
  // before the pin delays are made); otherwise the summed ones are listed in
  // `untaken`, for StatPathDelay to take where a candidate copies one.
  void StatSinkForms(CInst* inst, CSigmaBatch& sums, CUntakenSigmas& untaken);
  // Completes a statistical pass: longest path, summary values, per-run data.
  void FinishStatPass(const CDelayPC& maxrst);

  // The path records of one gate, made right after its candidate arrivals (the
  // output arrival's independent record is not yet folded then).
  void RecordGate(CInst* inst, const CandMap& candPath);
  // Whether a pass takes the sigmas of the pins' arc and transition forms and of
  // the output transitions: only where the forms are kept (re-analysis). A plain
  // pass reads them for their rows, scalars and means only (the pin delays, the
  // sinks' projections and the output transition take their own sigmas from
  // their own rows) and clears them after their last reader, so those sigmas
  // would never be seen.
  bool TransitionSigmas() const { return m_bReanalysis; }
  // Whether a pass takes the sigmas of the pins' arrival and delay forms that
  // have rows: where the forms are kept (re-analysis) or recorded (path
  // records). A plain pass reads them only when a candidate copies one whole
  // (the other operand has no rows); every other candidate is summed from their
  // rows and takes its own sigma, and the forms are cleared with the gate.
  bool InputSigmas() const { return m_bReanalysis || m_bPathRecord; }

  bool m_bReanalysis = false;
  bool m_bPathRecord = false;
  bool m_bReuse = false;
  // With reuse: the trees of the last pass were kept, and the tree list's
  // change count at that moment.
  bool m_bTreesKept = false;
  int m_iTreeStamp = 0;
  bool m_bTreesLeftForExit = false;
  bool m_bCriticalityInPass = false;
  // Die box of the last statistical pass, for StatTimingInc.
  bool m_bStatDone = false;
  float m_StatBox[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
