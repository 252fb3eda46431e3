#pragma once
// The circuit graph: gate instances (CInst) joined by nets (CNet); every pin is a
// port (CPort) and every pin on a net is a connection (CConn). CCkt owns them all.
//
// Naming scheme (every lookup relies on it):
//   gate instance       name of the signal it drives          G10
//   gate input port     "in" + 1-based fan-in position         in1, in2
//   gate output port    "out"                                  out
//   net                 "net" + driving signal                 netG10
//   primary input port  signal name                            G1
//   primary output port "PO" + signal name                     POG22
//   flip-flop key       instance name + port name              G5in1, G5out
//
// All name-keyed tables are std::map<std::string, ...>: they compare bytewise and
// iterate in ascending key order, which levelization, reports and exports rely on.
#include <atomic>
#include <cstddef>
#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/globals.h"
#include "common/kinds.h"
#include "common/line_pieces.h"
#include "common/rowstore.h"
#include "forms/sensitivity.h"
#include "forms/powerpc.h"
#include "forms/timingdata.h"

class CLib;
class CCell;
class CTree;
class CTreeNode;
class CConn;
class CNet;
class CInst;
class CPort;

enum NetType { external = 0, internal = 1 };

// A pin: of a gate instance, a primary input or output, or a library cell.
class CPort : public FromRowStore {
 public:
  CPort(const std::string& name, PinDir direction);

  void UdtPortLoc(float x, float y) { m_Loc.x = x; m_Loc.y = y; }
  float GetPinCap() const { return m_dPinCap; }
  void SetPinCap(float cap) { m_dPinCap = cap; }
  float GetArrivalTime() const { return m_dArrTime; }
  void SetArrivalTime(float t) { m_dArrTime = t; }
  CConn* GetConn() const { return m_Conn; }
  const std::string& GetName() const { return m_PortName; }
  bool IsInput() const { return m_Direction == PinDir::Input; }

  CConn* m_Conn = nullptr;            // joins this pin to its net; null while unconnected
  std::string m_PortName;
  PinDir m_Direction;
  CTreeNode* m_pTreeNode = nullptr;   // routing-tree node at this pin
  Loc m_Loc;                          // pin location; pads: centre of the pad
  CGridLoadDerv m_mLoadDerv;          // load seen by an output pin, per-cell derivatives
  float m_atp = 0.0f;                 // probability this input is the critical one
  float m_dLoad = 0.0f;               // total load capacitance on an output pin, fF
  float m_dPinCap = 0.0f;             // input pin capacitance, fF
  float m_dRLoad = 0.0f;              // load resistance of deterministic runs, kOhm
  float m_dArrTime = 0.0f;            // deterministic arrival time, ps
  bool m_bTruePath = true;
  bool m_delaychange_ignored = false;
  CTimingData m_OutSlope;             // deterministic output slope
  CStatSlope m_StatInSlope;           // statistical input slope
  CStatSlope m_StatSlope;             // statistical output slope
  // Plain statistical pass, input pin of a timed gate: the pin holds no copy of
  // its driver's forms until its own gate is computed. It reads the transition
  // forms straight from m_pStatDrv->m_StatSlope, and its arrival is made then
  // from m_pStatDrv->m_StatPathDelay and m_pStatWireDelay, the wire delay's
  // per-cell derivatives (a few cells, not a row per component). A driver keeps
  // its forms while m_iStatReaders, its sinks not yet computed, is above 0.
  // m_pStatDrv null: m_StatInSlope and m_StatPathDelay hold the pin's forms.
  CPort* m_pStatDrv = nullptr;
  std::atomic<int> m_iStatReaders{0};  // falls as sinks computed side by side are done
  std::unique_ptr<CGridDelayCoef> m_pStatWireDelay;
  CDelayPC m_StatPathDelay;           // statistical arrival time at this pin
  CPinTimingRecord m_StatRecord;      // kept for the path reports (CTiming::SetPathRecord)
  float m_fPartPathDelay = -1.0f;
  CPort* m_pLastPartPath = nullptr;
  CGridPowerCoef capCoefGrid;         // load-capacitance sensitivities of this input pin
  CGridPowerCoef delayCoefGrid;       // emptied with capCoefGrid; not read

  const CTimingData& GetOutSlope() const { return m_OutSlope; }
  void SetOutSlope(const CTimingData& slope) { m_OutSlope = slope; }
  CStatSlope& GetStatInSlope() { return m_StatInSlope; }
  // The statistical input slope wherever it is held.
  const CStatSlope& StatInSlope() const { return m_pStatDrv ? m_pStatDrv->m_StatSlope : m_StatInSlope; }
  CStatSlope& GetStatSlope() { return m_StatSlope; }
};

// A pin on a net. Owns nothing.
class CConn {
 public:
  CConn(CNet* net, CInst* inst, CPort* port) : m_ConnNet(net), m_ConnInst(inst), m_ConnPort(port) {}
  // A pin of a gate in the timing order (levelized to 1 or more), as opposed to
  // a primary output, a flip-flop or a gate no start point reaches.
  bool AtTimedGate() const;

  CNet* m_ConnNet = nullptr;
  CInst* m_ConnInst = nullptr;  // null for a primary input or output port
  CPort* m_ConnPort = nullptr;
};

class CNet {
 public:
  CNet(const std::string& name, NetType type) : m_NetName(name), m_NetType(type) {}

  // Creates the connection (net, inst, port), puts it at the FRONT of this net's
  // list, links port->m_Conn to it and, if isdrv, makes port the driver of net.
  CConn* InsertConn(CNet* net, CInst* inst, CPort* port, bool isdrv);

  std::list<std::unique_ptr<CConn>>& GetNetConnList() { return m_NetConn; }
  const std::list<std::unique_ptr<CConn>>& GetNetConnList() const { return m_NetConn; }
  void SetNetDrv(CPort* port) { m_pDrvPort = port; }
  CPort* GetNetDrv() const { return m_pDrvPort; }
  int GetLevel() const { return m_iLevel; }
  void SetLevel(int level) { m_iLevel = level; }
  float GetArrivalTime() const { return m_dArrTime; }
  void SetArrivalTime(float t) { m_dArrTime = t; }
  // Elmore wire delay (ps) to a sink: "inst-pin" for a gate pin, the port name for
  // a primary output. A missing entry reads as 0 and is created.
  void SetDelay(const std::string& sink, float delay) { m_Delay[sink] = delay; }
  float GetDelay(const std::string& sink) { return m_Delay[sink]; }
  const std::string& GetName() const { return m_NetName; }

  std::string m_NetName;
  std::list<std::unique_ptr<CConn>> m_NetConn;  // newest connection first; owned
  CPort* m_pDrvPort = nullptr;
  bool m_is_RC_update = false;  // wire parasitics are up to date
  NetType m_NetType = external;
  int m_iLevel = -1;
  int m_iIndex = -1;  // position in a flat table of the nets (scratch of the levelization)
  float m_dArrTime = -1.0f;
  std::map<std::string, float> m_Delay;
  CTree* m_pTree = nullptr;  // routing tree; owned by the tree list
  std::map<std::string, CDelayPC> m_StatDelay;  // statistical wire delay to each sink
  // Entry of a sink, created empty if absent.
  CDelayPC* GetStatDelay(const std::string& sink) { return &m_StatDelay[sink]; }
};

class CInst : public FromRowStore {
 public:
  // A gate of a known kind; its cell type is the kind's name.
  CInst(const std::string& name, GateKind kind);
  // A signal read by a gate before (or without) the line of its own gate: no
  // kind yet, cell type "unknown".
  explicit CInst(const std::string& name);

  // Gives the gate its kind (and the kind's name as cell type).
  void SetKind(GateKind kind);
  // The gate's kind; none while its line has not been read.
  std::optional<GateKind> Kind() const { return m_Kind; }
  // The one flip-flop test: kind DFF, the name matched exactly when read (so a
  // netlist name such as "SDFF" or "DFFX" is no kind at all and is refused).
  // Flip-flops cut paths: inputs are end points, outputs start points.
  bool IsFlipFlop() const { return m_Kind == GateKind::Dff; }

  // Creates a port (replacing one of the same name) and returns it. An input
  // port counts towards m_iInPinNum and m_iUnActPInCnt; an output port becomes
  // the driving port.
  CPort* Insert(const std::string& name, PinDir direction);
  CPort* FindPort(const std::string& name) const;
  std::map<std::string, std::unique_ptr<CPort>>& GetPortHash() { return m_PortHash; }
  const std::map<std::string, std::unique_ptr<CPort>>& GetPortHash() const { return m_PortHash; }
  void UdtInstLoc(float x, float y) { m_Loc.x = x; m_Loc.y = y; }
  // Deterministic and statistical delay of an input pin; created empty on first access.
  CTimingData* GetDelay(const std::string& pin) { return &m_DelayHash[pin]; }
  void SetDelay(const std::string& pin, const CTimingData* data) { m_DelayHash[pin] = *data; }
  CDelayPC* GetStatDelay(const std::string& pin) { return &m_StatDelayHash[pin]; }
  void SetDrvPort(CPort* port) { m_pDrvPort = port; }
  CPort* GetDrvPort() const { return m_pDrvPort; }
  CPort* GetCriticalPort() const { return m_pCriticalPort; }
  void SetCriticalPort(CPort* port) { m_pCriticalPort = port; }
  int GetInPinNum() const { return m_iInPinNum; }
  int GetActPInCnt() const { return m_iUnActPInCnt; }
  int GetLevel() const { return m_iLevel; }
  void SetLevel(int level) { m_iLevel = level; }
  // Counts one more input as reached; true while inputs remain unreached.
  bool DecUncalcPinCnt() { return --m_iUnActPInCnt > 0; }
  bool IsInslopeChanged() const { return !m_UpdatedPort.empty(); }
  // Incremental re-analysis: whether this gate, whose output net is unchanged,
  // must pass on the change of the inputs in m_UpdatedPort. A one-input gate and
  // a two-input gate with both inputs changed always do. With one of two inputs
  // changed, the change is stopped when the unchanged input q arrives later than
  // the changed one p with probability above 0.95, now and at the previous
  // analysis (q's m_atp); both m_atp are updated either way. Gates of other
  // input counts never pass a change on.
  bool DelayProp();
  const std::string& GetName() const { return m_InstName; }
  // A gate of the timing order: levelization gives every timed gate a level of 1
  // or more; flip-flops (cut into start and end points) and gates no start point
  // reaches keep 0.
  bool IsTimed() const { return m_iLevel > 0; }

  std::map<std::string, std::unique_ptr<CPort>> m_PortHash;  // owned pins
  CPort* m_pDrvPort = nullptr;        // the "out" pin
  CPort* m_pCriticalPort = nullptr;   // input on the statistically critical path
  int m_iInPinNum = 0;
  int m_iUnActPInCnt = 0;             // inputs not yet reached during levelization
  float m_criticality = 0.0f;
  // Statistical arrival time at the output after the last statistical pass, ps
  // (kept for the reports; the form itself is released during the pass).
  float m_fStatArrMean = 0.0f, m_fStatArrSigma = 0.0f;
  std::vector<CPort*> m_UpdatedPort;  // inputs whose slope changed (incremental pass)
  std::string m_InstName;
  std::string m_CellType;             // name of the kind, "NAND", "NOR", "NOT", "DFF"; "unknown" until defined
  int m_iLevel = 0;
  int m_iSeq = -1;                    // position in the engine's timing order (scratch of the levelization)
  Loc m_Loc;                          // centre of the placed gate
  GridLoc m_Grid;
  int m_fGateSize = 1;                // drive-strength multiple (an int despite the name)
  CPort* m_pCrtPort = nullptr;        // latest-arriving input, deterministic runs
  CPort* m_pStatCrtPort = nullptr;    // input chosen for the statistical output slope
  // Statistical leakage (log of nW) and dynamic power (W) of the gate: previous and current.
  CPowerPC m_pLeak_old, m_pDynamic_old, m_pLeak, m_pDynamic;
  CGridPowerCoef capCoefGrid;         // switched-capacitance sensitivities per cell
  float m_MtPara[6] = {0, 0, 0, 0, 0, 0};  // sampled device parameters (Monte Carlo)
  std::map<std::string, CTimingData> m_DelayHash;     // per input pin, deterministic
  std::map<std::string, CDelayPC> m_StatDelayHash;     // per input pin, statistical gate delay
  std::map<std::string, CStatSlope> m_StatTrTfHash;    // per input pin, rise/fall delay forms
  int m_iLastInstType = -1;
  int m_iNextInstType = 0;

 private:
  std::optional<GateKind> m_Kind;
};

inline bool CConn::AtTimedGate() const { return m_ConnInst && m_ConnInst->IsTimed(); }

// Library key of a gate's cell: "dff" for a flip-flop, else the lower-cased
// cell type + "_x" + gate size (a size-2 NAND is "nand_x2").
std::string InstCellKey(const CInst& inst);

// A value from 0 to num inclusive: random() % (num + 1).
int myrandint(int num);

class CCkt {
 public:
  explicit CCkt(CLib* lib) : m_plib(lib) {}
  ~CCkt();
  CCkt(const CCkt&) = delete;
  CCkt& operator=(const CCkt&) = delete;

  CNet* FindNet(const std::string& name) const;
  CInst* FindInst(const std::string& name) const;
  CPort* FindPI(const std::string& name) const;
  CPort* FindPO(const std::string& name) const;
  CNet* InsertNet(const std::string& name, NetType type);
  // Enter nets and instances made outside the tables (a reader building a
  // large circuit), each under its own name and replacing one of the same
  // name, as InsertNet and InsertInst would: sorted first, so that the ordered
  // tables are filled in key order.
  void AdoptNets(std::vector<std::unique_ptr<CNet>> nets);
  void AdoptInsts(std::vector<std::unique_ptr<CInst>> insts);
  // Both, on up to `threads` threads (the nets' and the gates' tables side by
  // side; with four or more, each table's index filled behind the table).
  void Adopt(std::vector<std::unique_ptr<CNet>> nets, std::vector<std::unique_ptr<CInst>> insts, int threads);
  // Creates an instance (replacing one of the same name): a gate of the kind,
  // or without a kind (see CInst).
  CInst* InsertInst(const std::string& name, GateKind kind);
  CInst* InsertInst(const std::string& name);
  CPort* InsertPI(const std::string& name);
  CPort* InsertPO(const std::string& name);
  void InsertFilename(const std::string& name) { m_filename = name; }
  CPort* FindDffPI(const std::string& instname, const std::string& portname) const;
  CPort* FindDffPO(const std::string& instname, const std::string& portname) const;

  // Enters every port of every flip-flop (CInst::IsFlipFlop): inputs into
  // m_DffPOHash (path end points), outputs into m_DffPIHash (path start points).
  void MakeUpDffHash();
  // Drops primary inputs, then primary outputs, that have no connection.
  void RemoveNoConnPIPO();
  // Every primary output gets pin capacitance 2.0 fF.
  void UdtPOPinCap();
  int GetTotalNodes() const { return static_cast<int>(m_InstHash.size()); }
  int GetTotalPads() const { return static_cast<int>(m_PIHash.size() + m_POHash.size()); }

  // Library cell of an instance by its key (see InstCellKey); null if absent.
  CCell* FindInstCell(const CInst& inst) const;

  // Placement: reads a Bookshelf .pl file, sets gate and pad centres and the
  // bounding box of the placed gates. Throws CError on a missing file or a gate or
  // pad whose library cell is missing. Warnings (a name that is neither a gate
  // nor a pad) go to `warnings`. Its lines are parsed on up to `threads` threads
  // in runs of about pieceBytes bytes, and used in line order; the one-argument
  // form warns on standard error and parses on WorkerThreadsOrOne() threads.
  void ReadInstLoc(const std::string& filename, std::ostream& warnings, int threads = 1,
                   std::size_t pieceBytes = linepieces::kPieceBytes);
  void ReadInstLoc(const std::string& filename);
  // After size changes: the gate centres and the bounding box as ReadInstLoc
  // of the same file would give them for the present sizes, from the gate
  // lines of the last read (lower-left corners, file order) and the cell
  // footprints, without reading the file again. Pads do not depend on sizes.
  // Throws CError naming the file and line of a gate whose new cell is missing.
  void UdtPlacedSizes();

  // Bookshelf placer input: filename + ".aux", ".nodes", ".nets", ".wts", ".scl", ".pl".
  void WriteGSRCFmt(const std::string& filename, const std::string& cktname);
  void OutPLCnodes(std::ofstream& os);
  void OutPLCnets(std::ofstream& os);
  void OutPLCwts(std::ofstream& os);
  void OutPLCscl(std::ofstream& os, float ratio, float& chipH, float& chipW);
  void OutPLCpl(std::ofstream& os, float& chipH, float& chipW);
  void CalChipW(float ratio, float& chipW, float& cellHeight, int& nRows);

  // Router input: reads the placement, puts every pin at its gate's centre and
  // writes netfname + ".tech" and netfname + ".net".
  void WriteRouteFmt(const std::string& plcfname, const std::string& netfname);
  void UdtPortLoc();
  void OutRouteNetFile(const std::string& netfname);

  std::map<std::string, std::unique_ptr<CNet>> m_NetHash;
  std::map<std::string, std::unique_ptr<CInst>> m_InstHash;
  std::map<std::string, std::unique_ptr<CPort>> m_PIHash;
  std::map<std::string, std::unique_ptr<CPort>> m_POHash;  // keyed by "PO" names
  std::map<std::string, CPort*> m_DffPIHash;  // flip-flop outputs: path start points
  std::map<std::string, CPort*> m_DffPOHash;  // flip-flop inputs: path end points
  // Hashed lookups of the nets and gates by name (FindNet, FindInst), beside the
  // ordered tables that give the iteration order; keys view the tables' own keys.
  // Kept by InsertNet, InsertInst, AdoptNets and AdoptInsts, the only places
  // that add to the tables.
  std::unordered_map<std::string_view, CNet*> m_NetIndex;
  std::unordered_map<std::string_view, CInst*> m_InstIndex;
  std::string m_filename;
  std::string m_PlaceFile;  // the placement last read, for messages about the die
  // A gate line of the last placement read: the gate, its lower-left corner and
  // the line number.
  struct PlacedGate {
    CInst* inst;
    float lx, ly;
    int line;
  };
  std::vector<PlacedGate> m_vPlacedGates;  // file order
  Loc m_LowLeft;   // bounding box of the placed gates (pads excluded)
  Loc m_UpRight;
  float m_fMaxDelay = 0.0f;
  CPort* m_MaxDelayPort = nullptr;
  CLib* m_plib = nullptr;  // not owned
};
