#pragma once
// Small hand-built circuits for the engine tests, named as the netlist reader
// names them: instance = driven signal, pins in1/in2/out, nets "net" + signal,
// primary outputs "PO" + signal.
#include <string>
#include <vector>

#include "device/finfetlibrary.h"
#include "netlist/ckt.h"

struct CktBuilder {
  CCkt ckt{nullptr};

  CNet* Net(const std::string& signal) {
    CNet* net = ckt.FindNet("net" + signal);
    return net ? net : ckt.InsertNet("net" + signal, external);
  }
  CPort* PI(const std::string& signal) {
    CPort* port = ckt.InsertPI(signal);
    CNet* net = Net(signal);
    net->InsertConn(net, nullptr, port, true);
    return port;
  }
  CPort* PO(const std::string& signal) {
    CPort* port = ckt.InsertPO("PO" + signal);
    CNet* net = Net(signal);
    net->InsertConn(net, nullptr, port, false);
    return port;
  }
  // type: the kind as netlists name it ("NAND", "DFF", ...).
  CInst* Gate(const std::string& name, const std::string& type,
              const std::vector<std::string>& fanin) {
    CInst* inst = ckt.InsertInst(name, GateKindOf(type));
    for (size_t k = 0; k < fanin.size(); ++k) {
      CPort* pin = inst->Insert("in" + std::to_string(k + 1), PinDir::Input);
      CNet* net = Net(fanin[k]);
      net->InsertConn(net, inst, pin, false);
    }
    CPort* out = inst->Insert("out", PinDir::Output);
    CNet* net = Net(name);
    net->InsertConn(net, inst, out, true);
    return inst;
  }
  // Flip-flop break points; call once the netlist is complete.
  void Finish() { ckt.MakeUpDffHash(); }
  CPort* Pin(const std::string& inst, const std::string& pin) {
    return ckt.FindInst(inst)->FindPort(pin);
  }
};
