#pragma once
// The operating conditions the fitted gate models are meant for, derived from
// their own coefficient tables (nothing here is a free constant).
//
// Temperature: every temperature row shifts the log-leakage by the parabola
// q T^2 + l T + c, which vanishes at the reference temperature of the fit
// (297.8 K in every row) and rises with T up to its vertex -l / (2q). Above the
// lowest vertex of all rows some cell's leakage would fall as it heats, which no
// device does; the range is the rising branch, [2 Tref - Tv, Tv] for each row
// (as far below the reference as the vertex lies above it), intersected over
// all rows and rounded inwards to whole kelvin: 74 K to 521 K.
//
// Frequency: the dynamic power C V^2 f counts one full swing of every output
// per clock period, which needs a period of at least a rise plus a fall
// transition (10 % to 90 %). The lightest stage a circuit can have, a cell
// driving one copy of itself without wire, from a step input, at the nominal
// process parameters and the reference temperature, bounds it over all cells:
// f <= 1 / min(Tr + Tf), 272 GHz (an inverter of size 2, 3.7 ps).
struct COperatingRange {
  float minTemperature_K = 0.0f;
  float maxTemperature_K = 0.0f;
  float maxFrequency_GHz = 0.0f;  // rounded down to whole GHz
};

// Computed once from the tables; any thread may call it.
const COperatingRange& ModelOperatingRange();
