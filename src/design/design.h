#pragma once
// One loaded design: the cell library, the circuit with its gate sizes, and for
// an analysis the correlation model, the routing-tree list and the engine, all
// owned here and built by one loading sequence with one error behaviour. The
// driver, the optimiser (one design per worker), the helper programs, the
// benchmarks and the test fixtures load through it.
//
// Loading order (every failure throws CError naming the file, the line where
// there is one, and what was expected):
//   1. the cell library (a file without a cell block is refused);
//   2. the gate sizes, then the netlist; primary inputs and outputs without a
//      connection are dropped and every output is loaded with 2 fF;
//   3. for an analysis: the normal tables (once per process), the correlation
//      model, the tree list and the engine, levelized with its start and end
//      points;
//   4. on request: the placement, then the routing trees.
#include <iosfwd>
#include <map>
#include <memory>
#include <string>

class CLib;
class CCkt;
class CCorrModel;
class CTreeList;
class CTiming;

// Where a design's inputs are. ForCircuit gives the working directory's layout
// ("./LIB/finfet22.lib", "./DATA/<ckt>/<ckt>.bench", ...); the paths stay
// relative because messages and written files record them.
struct CDesignFiles {
  std::string name;       // circuit name
  std::string lib;        // cell library
  std::string gateSizes;  // <ckt>.bench.gates
  std::string netlist;    // <ckt>.bench
  std::string placement;  // out.pl
  std::string trees;      // <ckt>.tre
  std::string normTables;  // folder of the normal tables, ending in '/'

  static CDesignFiles ForCircuit(const std::string& name);
  // The same layout under root (a working directory given as a path).
  static CDesignFiles ForCircuitIn(const std::string& root, const std::string& name);
};

// What an analysis is set up for. Values only: nothing global is written.
struct CAnalysisSetup {
  int gridX = 1;
  int gridY = 1;
  int numLevel = 0;
  float frequency_GHz = 1.0f;
  float temperature_K = 300.0f;
  // Keep every gate's forms after a pass, for incremental re-analysis.
  bool reanalysis = false;
  // Correlation of neighbouring cells in the single-level model (numLevel 0).
  float rho1 = 0.0f;
  // Read the normal tables (the statistical pass needs them; a deterministic
  // pass alone does not).
  bool normalTables = true;
};

class CDesign {
 public:
  // Steps 1 and 2 of the loading order.
  static std::unique_ptr<CDesign> Load(const CDesignFiles& files);
  // The same; with treesAhead and more than one worker thread (WorkerThreads),
  // the routing-tree file is read on a second thread meanwhile, and ReadLayout
  // ties the trees read to the circuit: the same trees, checks and messages as
  // reading them there.
  static std::unique_ptr<CDesign> Load(const CDesignFiles& files, bool treesAhead);
  // Steps 1 to 3.
  static std::unique_ptr<CDesign> Load(const CDesignFiles& files, const CAnalysisSetup& setup);

  // Only Load builds a design: the key's constructor is private to it.
  class CLoadKey {
    friend class CDesign;
    CLoadKey() = default;
  };
  CDesign(CLoadKey, const CDesignFiles& files);
  ~CDesign();
  CDesign(const CDesign&) = delete;
  CDesign& operator=(const CDesign&) = delete;

  // Step 3 on a design loaded without it; replaces an earlier set-up. While the
  // trees are read ahead (Load with treesAhead), the levelization runs on a
  // second thread and this one reads the layout meanwhile: its warnings and its
  // fault are held for ReadLayout, so that they come where they would without
  // (after the checks that ReadLayout's callers make first).
  void SetUpAnalysis(const CAnalysisSetup& setup);
  bool HasAnalysis() const { return m_pTiming != nullptr; }
  // Step 4: the placement, then (with trees) the routing trees, both checked
  // for existence before either is read. A missing file is reported with how
  // to make it. Needs the analysis for the trees. A layout read during the
  // set-up is taken here: its warnings printed and its fault thrown.
  void ReadLayout(bool trees = true);
  // Only the existence checks of ReadLayout.
  void RequireLayout(bool trees) const;
  // Stops and forgets a read ahead of the trees that ReadLayout has not taken.
  void DropReadAhead();

  const CDesignFiles& Files() const { return m_Files; }
  const CAnalysisSetup& Setup() const { return m_Setup; }
  CLib& Lib() { return *m_pLib; }
  CCkt& Ckt() { return *m_pCkt; }
  const CCkt& Ckt() const { return *m_pCkt; }
  CCorrModel& CorrModel() { return *m_pCorrModel; }
  CTreeList& Trees() { return *m_pTreeList; }
  CTiming& Timing() { return *m_pTiming; }
  const CTiming& Timing() const { return *m_pTiming; }
  // Gate name -> size as the gate-size file gives them (before the netlist
  // assigned them; flip-flops take size 1 whatever the file says).
  const std::map<std::string, int>& GateSizes() const { return m_GateSizes; }

 private:
  struct CReadAhead;
  struct CLayoutRead;
  void LoadCircuit();
  void StartTreesAhead();
  // Levelization and InitNoRmFPath.
  void Levelize();
  // The layout read while another thread levelizes (SetUpAnalysis).
  void LevelizeAlongsideLayout();
  // With threads enough for the levelization's flat tables: the levelization,
  // then the layout, held as LevelizeAlongsideLayout holds it.
  void LevelizeThenLayout();
  // The layout read now (placement parsed on `threads` threads), its warnings
  // and fault held for ReadLayout.
  std::unique_ptr<CLayoutRead> ReadLayoutHeld(int threads);
  // The placement (its lines parsed on `threads` threads) and, when asked, the trees.
  void ReadLayoutNow(bool trees, std::ostream& warnings, int threads);

  CDesignFiles m_Files;
  CAnalysisSetup m_Setup;
  std::map<std::string, int> m_GateSizes;
  // Declared in the order of building; destroyed in reverse: the engine and the
  // tree list refer to the circuit and the model, the circuit to the library.
  std::unique_ptr<CLib> m_pLib;
  std::unique_ptr<CCkt> m_pCkt;
  std::unique_ptr<CCorrModel> m_pCorrModel;
  std::unique_ptr<CTreeList> m_pTreeList;
  std::unique_ptr<CTiming> m_pTiming;
  std::unique_ptr<CReadAhead> m_pReadAhead;  // the trees being read ahead, if any
  std::unique_ptr<CLayoutRead> m_pLayoutRead;  // a layout read during the set-up, if any
};

// Reads the normal tables from folder unless this process already has them
// (they are the same for every design, and read-only once loaded). A missing
// table is reported with how to make it.
void LoadNormalTables(const std::string& folder);
