#pragma once
// The kinds of the circuit model, resolved from their names once, when a file is
// read: the direction of a pin and the kind of a gate.
#include <optional>
#include <string>

// Direction of a pin of a gate, a pad or a library cell. A primary input is an
// Input pad (it drives its net), a primary output an Output pad.
enum class PinDir { Input, Output };

// Gate kinds of the FinFET models. The values are the rows of the models'
// coefficient tables (device/finfetlibrary.cpp): do not reorder.
enum class GateKind { Nand = 0, Not = 1, Nor = 2, Dff = 3 };
constexpr int kNumGateKinds = 4;

// The name of a kind as netlists write it: "NAND", "NOT", "NOR", "DFF".
const char* GateKindName(GateKind kind);

// The kind named exactly (case-sensitive, whole name) by name; none for any
// other name ("nand", "SDFF", "DFFX", "unknown").
std::optional<GateKind> FindGateKind(const std::string& name);
