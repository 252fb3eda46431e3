#pragma once
// Sample mean, population standard deviation and correlation accumulated in double
// precision by Welford's updates: the result is the sample statistic of the values
// added, whatever their number (a million samples of single-precision sums lose
// whole digits, and sum-of-squares forms can cancel below zero).

#include <cmath>

// Mean and population standard deviation of one series.
class CMoments {
 public:
  void Add(double x) {
    ++m_n;
    const double d = x - m_mean;
    m_mean += d / static_cast<double>(m_n);
    m_m2 += d * (x - m_mean);
  }
  long long Count() const { return m_n; }
  // Not-a-number before the first value.
  double Mean() const { return m_n > 0 ? m_mean : std::nan(""); }
  double Sigma() const { return m_n > 0 ? std::sqrt(m_m2 / static_cast<double>(m_n)) : std::nan(""); }

 private:
  long long m_n = 0;
  double m_mean = 0.0;
  double m_m2 = 0.0;  // sum of squared deviations from the running mean
};

// Two series sampled together: their moments and their correlation.
class CPairMoments {
 public:
  void Add(double x, double y) {
    // The co-moment uses x's deviation from the old mean and y's from the new one.
    const double dx = x - m_x.Mean0();
    m_x.Add(x);
    m_y.Add(y);
    m_cxy += dx * (y - m_y.Mean0());
  }
  const CMoments& X() const { return m_x.m; }
  const CMoments& Y() const { return m_y.m; }
  // Pearson correlation (population form); not-a-number when a series does not vary.
  double Corr() const {
    const double n = static_cast<double>(m_x.m.Count());
    return (m_cxy / n) / (m_x.m.Sigma() * m_y.m.Sigma());
  }

 private:
  struct Series {
    CMoments m;
    void Add(double v) { m.Add(v); }
    double Mean0() const { return m.Count() > 0 ? m.Mean() : 0.0; }
  };
  Series m_x, m_y;
  double m_cxy = 0.0;  // sum of products of deviations
};
