#pragma once
// Shared small value types.

// A location in placement units (1/6 um).
struct Loc {
  float x = 0.0f;
  float y = 0.0f;

  Loc() = default;
  Loc(float px, float py) : x(px), y(py) {}

  // Manhattan distance.
  float Distance(const Loc& other) const {
    float dx = x - other.x;
    float dy = y - other.y;
    return (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
  }
  bool operator==(const Loc& other) const { return x == other.x && y == other.y; }
  bool operator!=(const Loc& other) const { return !(*this == other); }
};

// A gate's variation-grid cell: column x, row y, grid index x + X*y, and the
// index of the previous assignment.
struct GridLoc {
  int x = 0;
  int y = 0;
  int index = 0;
  int index_old = 0;
};
