/*
 * Maps gate kinds to names and back through one table, whose order must follow the enum values, as
 * both directions cast the index.
 */
#include "common/kinds.h"

namespace {

// Indexed by GateKind.
constexpr const char* kGateKindNames[kNumGateKinds] = {"NAND", "NOT", "NOR", "DFF"};

}  // namespace

const char* GateKindName(GateKind kind) { return kGateKindNames[static_cast<int>(kind)]; }

std::optional<GateKind> FindGateKind(const std::string& name) {
  for (int i = 0; i < kNumGateKinds; ++i)
    if (name == kGateKindNames[i]) return static_cast<GateKind>(i);
  return std::nullopt;
}
