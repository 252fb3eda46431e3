/*
 * Runs the readers in a fixed order and turns a false return from one into a CError, so a normal
 * return means that library, sizes and netlist were all read.
 */
#include "netlist/ckt_load.h"

#include "common/error.h"
#include "common/globals.h"
#include "device/finfetlibrary.h"
#include "netlist/bench_reader.h"
#include "netlist/ckt.h"
#include "netlist/lib.h"
#include "netlist/module_lib_reader.h"

void LoadLibAndCircuit(CLib& lib, CCkt& ckt, const std::string& name) {
  const std::string dir = CktPath + name + "/";
  if (!CReadLib_1(&lib).ReadLib(LibPath + "finfet22.lib")) throw CError("cannot read the cell library");
  InitLibDelayTbl();
  // One reader serves both files because the size table is its member.
  CReadCkt_1 reader(&ckt);
  if (!reader.ReadGateSize(dir + name + ".bench.gates")) throw CError("cannot read the gate sizes of " + name);
  reader.AddFilename(dir + name + ".bench");
  if (!reader.ReadNetlist(dir + name + ".bench")) throw CError("cannot read the netlist of " + name);
  ckt.RemoveNoConnPIPO();
  ckt.UdtPOPinCap();
}
