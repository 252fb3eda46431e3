// A form's coefficient rows in one block: row views, growth, copies, pooled
// blocks, and the form kernels giving the same bits whatever the block's layout
// (one run over rows of equal length or row by row, in place or not).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "forms/cdfnorm.h"
#include "forms/delaypc.h"
#include "forms/powerpc.h"
#include "variation/grid.h"

namespace {

TEST(CoefRows, RowsGrowShrinkAndCopyKeepingTheirEntries) {
  CCoefRows r;
  EXPECT_TRUE(r.empty());
  r.resize(NUMPARA);
  ASSERT_EQ(r.size(), static_cast<size_t>(NUMPARA));
  for (CRowView row : static_cast<const CCoefRows&>(r)) EXPECT_TRUE(row.empty());
  r[3] = {1.0f, 2.0f};
  r[0].assign(3, -0.5f);
  // Row 5 grows beyond the stride: the block moves, the other rows keep their entries.
  r[5].resize(40, 7.0f);
  EXPECT_GE(r.Stride(), 40u);
  EXPECT_EQ(r[3], CRowView(CoefRow{1.0f, 2.0f}));
  EXPECT_EQ(r[0], CRowView(CoefRow(3, -0.5f)));
  EXPECT_EQ(r[5].size(), 40u);
  EXPECT_EQ(r[5][39], 7.0f);
  EXPECT_TRUE(r[1].empty());
  EXPECT_FALSE(r.Dense());

  CCoefRows c(r);
  EXPECT_EQ(c, r);
  r[3][1] = 9.0f;
  EXPECT_NE(c, r);  // a deep copy
  r[5].resize(1);
  EXPECT_EQ(r[5].size(), 1u);
  EXPECT_EQ(c[5].size(), 40u);

  // A copy into rows of another shape takes the source's shape.
  CCoefRows d;
  d.assign(2, CoefRow(100, 1.0f));
  d = c;
  EXPECT_EQ(d, c);
  d.resize(4);
  EXPECT_EQ(d.size(), 4u);
  EXPECT_EQ(d[3], c[3]);
  d.clear();
  EXPECT_TRUE(d.empty());
  EXPECT_THROW(d.assign(NUMPARA + 1, CoefRow()), std::length_error);
}

TEST(CoefRows, AReleasedBlockIsTakenAgainByTheNextFormOfItsSize) {
  // On a thread of its own: an empty pool.
  std::thread([] {
    CDelayPC f;
    f.m_vCoefPC.assign(NUMPARA, CoefRow(21, 0.5f));
    const float* block = f.m_vCoefPC[0].data();
    f.ClearCoefPC();
    EXPECT_FALSE(f.HasRows());
    EXPECT_EQ(formrows::Pooled(), 1u);
    CDelayPC g;
    g.m_vCoefPC.assign(NUMPARA, CoefRow(21, 0.25f));
    EXPECT_EQ(g.m_vCoefPC[0].data(), block);
    EXPECT_EQ(formrows::Pooled(), 0u);
    EXPECT_EQ(g.m_vCoefPC[11][20], 0.25f);
  }).join();
}

#if defined(__SANITIZE_ADDRESS__)
// Rows share a block: under AddressSanitizer an entry past a row's length is
// poisoned even where the next row's storage follows.
TEST(CoefRowsDeathTest, AnEntryPastARowsLengthIsCaught) {
  CCoefRows r;
  r.resize(NUMPARA);
  r[0].assign(2, 1.0f);
  r[1].assign(4, 1.0f);
  EXPECT_DEATH(
      {
        volatile float v = r[0].data()[2];
        (void)v;
      },
      "use-after-poison");
}
#endif

class CoefRowsKernels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string dir = std::string(CORVANE_SOURCE_DIR) + "/examples/NORMTBL/";
    readCdfN01(dir);
    readPdfN01(dir);
  }
};

// Row shapes: every row of one length (one run), rows of mixed lengths and
// empty rows (row by row), and no rows.
const std::vector<std::vector<size_t>> kShapes = {
    std::vector<size_t>(NUMPARA, 6),
    std::vector<size_t>(NUMPARA, 7),
    {6, 0, 6, 6, 3, 6, 6, 6, 0, 6, 6, 6},
    {7, 7, 7, 9, 7, 7, 7, 7, 7, 7, 7, 0},
    {},
};

// A delay form that also offers the difference.
struct TForm : CDelayPC {
  using CCanonForm::SubForm;
};

// Entries of mixed magnitudes and signs, with zeros of both signs, so that a
// sum taken in another order or a zero added in place of a missing entry shows.
TForm Form(std::mt19937& rng, const std::vector<size_t>& shape) {
  std::uniform_real_distribution<float> mag(-5.0f, 1.0f), u(0.0f, 1.0f);
  TForm f;
  for (size_t n : shape) {
    CoefRow row(n);
    for (float& v : row) {
      const float r = u(rng);
      v = r < 0.1f ? -0.0f : r < 0.15f ? 0.0f : std::copysign(std::pow(10.0f, mag(rng)), u(rng) - 0.5f);
    }
    f.m_vCoefPC.push_back(row);
  }
  f.m_fMean = 1.0f + u(rng);
  f.m_fCoefRand = 0.1f * u(rng);
  f.m_fCoefInter[0] = 0.05f * u(rng);
  f.m_fSigma = f.CalSigma();
  return f;
}

// The same form with a stride of its longest row's length.
TForm Compact(const TForm& f) {
  TForm c(f);
  size_t stride = 0;
  for (size_t p = 0; p < f.m_vCoefPC.size(); ++p) stride = std::max(stride, f.m_vCoefPC.Len(p));
  c.m_vCoefPC.Layout(f.m_vCoefPC.size(), stride);
  for (size_t p = 0; p < f.m_vCoefPC.size(); ++p) {
    c.m_vCoefPC.SetLen(p, f.m_vCoefPC.Len(p));
    std::copy_n(f.m_vCoefPC.Row(p), f.m_vCoefPC.Len(p), c.m_vCoefPC.Row(p));
  }
  return c;
}

// The same form with wider rows: its rows no longer fill the stride.
TForm Widened(const TForm& f) {
  TForm w(f);
  w.m_vCoefPC.Reserve(w.m_vCoefPC.Stride() + 3);
  return w;
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every row length and every entry bit for bit, and the scalars.
std::string Differs(const CCanonForm& a, const CCanonForm& b) {
  if (a.m_vCoefPC.size() != b.m_vCoefPC.size()) return "row count";
  for (size_t p = 0; p < a.m_vCoefPC.size(); ++p) {
    const CRowView ra = a.m_vCoefPC[p], rb = b.m_vCoefPC[p];
    if (ra.size() != rb.size()) return "length of row " + std::to_string(p);
    for (size_t k = 0; k < ra.size(); ++k)
      if (!SameBits(ra[k], rb[k])) return "row " + std::to_string(p) + " entry " + std::to_string(k);
  }
  if (!SameBits(a.m_fMean, b.m_fMean) || !SameBits(a.m_fSigma, b.m_fSigma) ||
      !SameBits(a.m_fCoefRand, b.m_fCoefRand) || !SameBits(a.m_fCoefInter[0], b.m_fCoefInter[0]))
    return "scalars";
  return "";
}

TEST_F(CoefRowsKernels, ResultsAreTheSameBitsWhateverTheLayoutAndAliasing) {
  // t = op(x, y); the weighted add and the scaling start from a copy of x, so
  // they are not run in place of y.
  using Op = void (*)(TForm& t, const TForm& x, const TForm& y);
  const std::vector<std::pair<std::string, Op>> ops = {
      {"sum", [](TForm& t, const TForm& x, const TForm& y) { t.StatSumDelay(x, y); }},
      {"difference", [](TForm& t, const TForm& x, const TForm& y) { t.SubForm(x, y); }},
      {"max", [](TForm& t, const TForm& x, const TForm& y) { t.StatMax2v(x, y); }},
      {"weighted add",
       [](TForm& t, const TForm& x, const TForm& y) {
         if (&t != &x) t = x;
         t.ProbAddData(y, 0.375f);
       }},
      {"scale",
       [](TForm& t, const TForm& x, const TForm&) {
         if (&t != &x) t = x;
         t *= -1.7f;
       }},
  };
  std::mt19937 rng(11);
  for (size_t sx = 0; sx < kShapes.size(); ++sx) {
    for (size_t sy = 0; sy < kShapes.size(); ++sy) {
      const TForm x = Form(rng, kShapes[sx]), y = Form(rng, kShapes[sy]);
      const TForm xw = Widened(x), yw = Widened(y);
      const std::string pair = "shapes " + std::to_string(sx) + ", " + std::to_string(sy);
      for (const auto& op : ops) {
        TForm want;
        op.second(want, x, y);
        const std::string what = pair + ", " + op.first + ": ";
        for (const TForm* a : {&x, &xw}) {
          for (const TForm* b : {&y, &yw}) {
            TForm fresh, reused = Form(rng, kShapes[(sx + 1) % kShapes.size()]);
            op.second(fresh, *a, *b);
            op.second(reused, *a, *b);
            TForm onX(*a), onY(*b);
            op.second(onX, onX, *b);
            const bool fromX = op.first == "weighted add" || op.first == "scale";
            if (!fromX) op.second(onY, *a, onY);
            EXPECT_EQ(Differs(fresh, want), "") << what << "into a new form";
            EXPECT_EQ(Differs(reused, want), "") << what << "into a used form";
            EXPECT_EQ(Differs(onX, want), "") << what << "in place of x";
            if (!fromX) {
              EXPECT_EQ(Differs(onY, want), "") << what << "in place of y";
            }
          }
        }
      }
      // The sums of squares and products, alone and side by side.
      const float dot = CCanonForm::RowDot(x, y);
      for (const TForm* a : {&x, &xw}) {
        for (const TForm* b : {&y, &yw}) {
          EXPECT_TRUE(SameBits(CCanonForm::RowDot(*a, *b), dot)) << pair;
          EXPECT_TRUE(SameBits(CCanonForm::RowDot(*b, *a), dot)) << pair;
          TForm c(*a), d(*b);
          EXPECT_TRUE(SameBits(CCanonForm::StoreSigmasAndRowDot(c, d), dot)) << pair;
          EXPECT_TRUE(SameBits(c.m_fSigma, x.m_fSigma)) << pair;
          EXPECT_TRUE(SameBits(d.m_fSigma, y.m_fSigma)) << pair;
          TForm e(*a), f(x), g(*a);
          CCanonForm* const forms[] = {&e, &f, &g};
          CCanonForm::StoreSigmas(forms, 3);
          for (const CCanonForm* h : forms) EXPECT_TRUE(SameBits(h->m_fSigma, x.m_fSigma)) << pair;
        }
      }
    }
  }
}

// ncell cells whose component row p of cell c has length(c, p) entries in
// [-1, 1), the first of them -0.
template <class FLength>
std::vector<CGrid> Grid(std::mt19937& rng, size_t ncell, FLength length) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<CGrid> grid(ncell);
  for (size_t c = 0; c < ncell; ++c)
    for (int p = 0; p < NUMPARA; ++p) {
      CoefRow row(length(c, p));
      for (float& v : row) v = u(rng);
      if (!row.empty()) row[0] = -0.0f;
      grid[c].m_Para[p].m_vCoefPC = row;
    }
  return grid;
}

// Derivatives in one cell (2).
CGridPowerCoef OneCellCoef() {
  CGridPowerCoef src;
  float d[NUMPARA] = {1.0f, 2.0f};
  src.InsertCoef(2, d);
  return src;
}

TEST_F(CoefRowsKernels, AProjectionIsTheSameBitsAsAddingItsCellsOneByOne) {
  // Ten cells whose component rows have one length per parameter (one pass per
  // four cells), or, in the second round, one cell with shorter rows and one
  // with an empty row (cell by cell). Coefficients include zeros of both signs.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int round = 0; round < 2; ++round) {
    const std::vector<CGrid> grid = Grid(rng, 10, [round](size_t c, int p) {
      if (round == 1 && c == 3 && p == 2) return size_t{4};
      if (round == 1 && c == 6 && p == 8) return size_t{0};
      return p == 5 ? size_t{0} : 7 + static_cast<size_t>(p % 3);
    });
    for (const std::vector<int>& cells : std::vector<std::vector<int>>{{4}, {1, 2}, {0, 3, 6}, {1, 3, 5, 6, 8}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}) {
      CGridPowerCoef src;
      for (int c : cells) {
        float d[NUMPARA];
        for (float& v : d) v = u(rng);
        d[1] = -0.0f;
        d[2] = 0.0f;
        src.InsertCoef(c, d);
      }
      CPowerPC got;
      got.GridCoef2PC(src, grid.data(), false);
      TForm want;
      for (const auto& cell : src.m_mGridCoef)
        for (int p = 0; p < NUMPARA; ++p) want.AddCoefPC(p, grid[cell.first].m_Para[p].m_vCoefPC, cell.second.m_pCoef[p]);
      want.m_fMean = got.m_fMean;
      want.m_fSigma = got.m_fSigma;
      EXPECT_EQ(Differs(got, want), "") << "round " << round << ", " << cells.size() << " cells";
    }
    // Without cells: twelve empty rows, into a new form and in place of a used one.
    CPowerPC none, used;
    used.GridCoef2PC(OneCellCoef(), grid.data(), false);
    for (CPowerPC* f : {&none, &used}) {
      f->GridCoef2PC(CGridPowerCoef(), grid.data(), false);
      ASSERT_EQ(f->m_vCoefPC.size(), static_cast<size_t>(NUMPARA)) << "round " << round;
      for (int p = 0; p < NUMPARA; ++p) EXPECT_TRUE(f->m_vCoefPC[p].empty()) << "round " << round;
    }
  }
}

TEST_F(CoefRowsKernels, AFormPlusAProjectionIsTheSameBitsAsTheTwoSteps) {
  // The projection plus y scaled by a float and by a double factor, and x plus
  // the projection. Cells with rows of one length, 7, for every parameter (one
  // pass, through groups of four cells and a remainder), then cells whose rows
  // differ (the two steps); the other form of every shape, also wider than its
  // rows, with and without an independent record; into a new form, a used one
  // (its sigma stays) and in place of the other form.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int round = 0; round < 2; ++round) {
    const std::vector<CGrid> grid =
        Grid(rng, 9, [round](size_t c, int p) { return round == 1 && c == 2 && p == 4 ? size_t{5} : size_t{7}; });
    for (const std::vector<int>& cells : std::vector<std::vector<int>>{{2}, {0, 2}, {1, 3, 5}, {0, 1, 2, 3, 4, 5, 7}, {0, 1, 2, 3, 4, 5, 6, 7, 8}}) {
      CGridDelayCoef src;
      for (int c : cells) {
        CDelayCoef d;
        for (float& v : d.m_pCoef) v = u(rng);
        d.m_pCoef[1] = -0.0f;
        src.InsertCoef(c, d);
      }
      src.m_fDervInter[0] = 0.25f;
      src.m_fDervRand = 0.125f;
      src.SetMean(3.5f);
      // Each shape as it comes, with its rows exactly as long as the longest
      // (every row of length 7 then fills its stride: the one-pass case), and
      // with wider rows.
      std::vector<TForm> ys;
      for (const auto& shape : kShapes) {
        const TForm f = Form(rng, shape);
        ys.push_back(f);
        ys.push_back(Compact(f));
        ys.push_back(Widened(f));
      }
      ys.push_back(ys[4]);  // every row of length 7, dense, with a record
      ys.back().m_CoefInd.emplace();
      ys.back().m_CoefInd->CoefLdRand = 0.5f;
      for (size_t i = 0; i < ys.size(); ++i) {
        const TForm& y = ys[i];
        const std::string what = "round " + std::to_string(round) + ", " + std::to_string(cells.size()) +
                                 " cells, y " + std::to_string(i);
        auto check = [&](auto g) {
          TForm x;
          x.GridCoef2PC(src, grid.data(), false);
          TForm want;
          want.StatSumScaled(x, y, g, false);
          TForm fresh, used = ys[0], onY = y;
          fresh.StatGridSumScaled(src, grid.data(), y, g);
          used.StatGridSumScaled(src, grid.data(), y, g);
          onY.StatGridSumScaled(src, grid.data(), onY, g);
          EXPECT_EQ(Differs(fresh, want), "") << what;
          EXPECT_EQ(fresh.m_CoefInd.has_value(), want.m_CoefInd.has_value()) << what;
          TForm usedWant = ys[0], onYWant = y;
          usedWant.StatSumScaled(x, y, g, false);
          onYWant.StatSumScaled(x, onYWant, g, false);
          EXPECT_EQ(Differs(used, usedWant), "") << what << ", into a used form";
          EXPECT_EQ(Differs(onY, onYWant), "") << what << ", in place of y";
        };
        check(0.625f);
        check(-1.0 / 3.0);
        // The plain sum with the projection as the second operand, and its answer.
        TForm proj;
        proj.GridCoef2PC(src, grid.data(), false);
        TForm want, usedWant = ys[0], onXWant = y;
        const bool answer = want.StatSumDelay(y, proj, false);
        usedWant.StatSumDelay(y, proj, false);
        onXWant.StatSumDelay(onXWant, proj, false);
        TForm fresh, used = ys[0], onX = y;
        EXPECT_EQ(fresh.StatSumGridDelay(y, src, grid.data()), answer) << what;
        EXPECT_EQ(used.StatSumGridDelay(y, src, grid.data()), answer) << what;
        EXPECT_EQ(onX.StatSumGridDelay(onX, src, grid.data()), answer) << what;
        EXPECT_EQ(Differs(fresh, want), "") << what << ", plain sum";
        EXPECT_EQ(fresh.m_CoefInd.has_value(), want.m_CoefInd.has_value()) << what << ", plain sum";
        EXPECT_EQ(Differs(used, usedWant), "") << what << ", plain sum into a used form";
        EXPECT_EQ(Differs(onX, onXWant), "") << what << ", plain sum in place of x";
      }
    }
  }
}

TEST_F(CoefRowsKernels, ProbabilityWeightedAddsTogetherAreTheSameBitsAsOneAfterAnother) {
  // One to five forms added with their probabilities into a form of twelve
  // empty rows (one pass when every form is dense with one stride), into a used
  // form and with the form itself among them (one after another); forms of one
  // compact shape, with a record, wider, and of mixed shapes.
  std::mt19937 rng(9);
  std::vector<TForm> dense, mixed;
  for (int j = 0; j < 5; ++j) {
    dense.push_back(Compact(Form(rng, kShapes[1])));
    mixed.push_back(j % 2 ? Widened(Form(rng, kShapes[j % kShapes.size()])) : Compact(Form(rng, kShapes[1])));
  }
  dense[1].m_CoefInd.emplace();
  dense[1].m_CoefInd->CoefLdRand = 0.5f;
  const float probs[5] = {0.375f, 0.625f, -0.0f, 1.0f, 0.1f};
  for (const std::vector<TForm>* set : {&dense, &mixed}) {
    for (int n = 1; n <= 5; ++n) {
      const std::string what = std::string(set == &dense ? "dense" : "mixed") + ", " + std::to_string(n) + " forms";
      std::vector<const CDelayPC*> data;
      for (int j = 0; j < n; ++j) data.push_back(&(*set)[static_cast<size_t>(j)]);
      auto empty = [] {
        TForm f;
        f.ClearCoefPC();
        f.m_vCoefPC.resize(NUMPARA);
        return f;
      };
      TForm want = empty(), got = empty();
      for (int j = 0; j < n; ++j) want.ProbAddData(*data[static_cast<size_t>(j)], probs[j]);
      got.ProbAddAll(data.data(), probs, n);
      EXPECT_EQ(Differs(got, want), "") << what;
      EXPECT_EQ(got.m_fCoefInter[1], want.m_fCoefInter[1]) << what;
      EXPECT_EQ(got.m_CoefInd.has_value(), want.m_CoefInd.has_value()) << what;
      // Into a used form, and with that form itself as the first one added.
      TForm usedWant = (*set)[0], usedGot = (*set)[0], selfWant = (*set)[0], selfGot = (*set)[0];
      for (int j = 0; j < n; ++j) usedWant.ProbAddData(*data[static_cast<size_t>(j)], probs[j]);
      usedGot.ProbAddAll(data.data(), probs, n);
      EXPECT_EQ(Differs(usedGot, usedWant), "") << what << ", into a used form";
      std::vector<const CDelayPC*> self = data;
      self[0] = &selfGot;
      selfWant.ProbAddData(selfWant, probs[0]);
      for (int j = 1; j < n; ++j) selfWant.ProbAddData(*data[static_cast<size_t>(j)], probs[j]);
      selfGot.ProbAddAll(self.data(), probs, n);
      EXPECT_EQ(Differs(selfGot, selfWant), "") << what << ", itself among them";
    }
  }
}

}  // namespace
