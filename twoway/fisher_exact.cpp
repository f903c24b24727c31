#include "twoway/fisher_exact.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <unordered_map>

namespace qora {

namespace {

// ln n!, from a table up to the grand total of the table at hand (each entry from lgamma, so no
// error accumulates along the table).
class LogFactorials {
 public:
  explicit LogFactorials(int64_t upTo) : table_(static_cast<size_t>(std::clamp<int64_t>(upTo, 0, TableLimit) + 1)) {
    for (size_t k = 0; k < table_.size(); ++k) table_[k] = std::lgamma(static_cast<double>(k) + 1.0);
  }
  double operator()(int64_t n) const {
    return n < static_cast<int64_t>(table_.size()) ? table_[static_cast<size_t>(n)]
                                                   : std::lgamma(static_cast<double>(n) + 1.0);
  }

 private:
  static constexpr int64_t TableLimit = 10'000'000;
  std::vector<double> table_;
};

using Table = std::vector<std::vector<int64_t>>;

// The table without its rows and columns of zeros.
Table WithoutEmptyLines(const Table& counts) {
  Table rows;
  for (const auto& row : counts) {
    if (std::any_of(row.begin(), row.end(), [](int64_t x) { return x > 0; })) rows.push_back(row);
  }
  if (rows.empty()) return rows;
  Table result(rows.size());
  for (size_t c = 0; c < rows[0].size(); ++c) {
    const bool used = std::any_of(rows.begin(), rows.end(), [c](const auto& row) { return row[c] > 0; });
    if (!used) continue;
    for (size_t r = 0; r < rows.size(); ++r) result[r].push_back(rows[r][c]);
  }
  return result;
}

Table Transposed(const Table& table) {
  Table result(table[0].size(), std::vector<int64_t>(table.size()));
  for (size_t r = 0; r < table.size(); ++r) {
    for (size_t c = 0; c < table[r].size(); ++c) result[c][r] = table[r][c];
  }
  return result;
}

struct Margins {
  std::vector<int64_t> rows, cols;
  int64_t n = 0;
  LogFactorials lnFact{0};
  double logConstant = 0;  // ln(prod r_i! prod c_j! / N!): the log probability of a table is this less sum ln x_ij!
  double logThreshold = 0; // the log probability below which (with the tolerance) a table counts
};

Margins MarginsOf(const Table& table) {
  Margins m;
  m.rows.assign(table.size(), 0);
  m.cols.assign(table[0].size(), 0);
  double logCells = 0;
  for (size_t r = 0; r < table.size(); ++r) {
    for (size_t c = 0; c < table[r].size(); ++c) {
      m.rows[r] += table[r][c];
      m.cols[c] += table[r][c];
    }
  }
  m.n = std::accumulate(m.rows.begin(), m.rows.end(), int64_t{0});
  m.lnFact = LogFactorials(m.n);
  for (size_t r = 0; r < table.size(); ++r) {
    for (size_t c = 0; c < table[r].size(); ++c) logCells += m.lnFact(table[r][c]);
  }
  for (const int64_t r : m.rows) m.logConstant += m.lnFact(r);
  for (const int64_t c : m.cols) m.logConstant += m.lnFact(c);
  m.logConstant -= m.lnFact(m.n);
  m.logThreshold = m.logConstant - logCells + std::log1p(FisherRelativeTolerance);
  return m;
}

// The 2 x 2 table: the sum over the hypergeometric distribution of its first cell.
double TwoByTwoP(const Margins& m) {
  const LogFactorials& lnFact = m.lnFact;
  const int64_t r1 = m.rows[0], c1 = m.cols[0], c2 = m.cols[1];
  long double p = 0;
  for (int64_t a = std::max<int64_t>(0, r1 - c2); a <= std::min(r1, c1); ++a) {
    const double logP = m.logConstant - lnFact(a) - lnFact(r1 - a) - lnFact(c1 - a) -
                        lnFact(c2 - r1 + a);
    if (logP <= m.logThreshold) p += std::exp(static_cast<long double>(logP));
  }
  return static_cast<double>(p);
}

// ---------------------------------------------------------------------------------------------
// The network algorithm. Columns are filled one at a time; a node is a stage (columns filled)
// with the row totals still to fill, sorted, since rows with equal remaining totals are
// interchangeable. Every path from the root to the end is one table, whose probability is the
// margins' constant times the product of 1/x! along it. For each node the longest and shortest
// remaining path and the sum over all its completions (closed form) are known, so a partial
// table whose every completion counts, or none does, is settled without enumerating them.

struct WorkExhausted {};

class FisherNetwork {
 public:
  FisherNetwork(const Margins& margins, int64_t workLimit)
      : m_(margins), lnFact(margins.lnFact), workLeft_(workLimit) {
    cols_ = m_.cols;
    std::sort(cols_.begin(), cols_.end(), std::greater<>());
    std::vector<int64_t> root = m_.rows;
    std::sort(root.begin(), root.end(), std::greater<>());
    root_ = NodeOf(0, root);
  }

  double P() {
    // Build the whole network stage by stage, then the path bounds from the end backwards.
    for (size_t next = 0; next < nodes_.size(); ++next) Expand(static_cast<int32_t>(next));
    for (size_t k = nodes_.size(); k-- > 0;) Bound(nodes_[k]);
    return SumOverPaths();
  }

 private:
  struct Edge {
    int32_t child;
    double logWeight;  // -sum ln x! of the column
    double count;      // columns that lead to the same child with the same weight
  };
  struct Node {
    size_t stage;
    std::vector<int64_t> rows;
    double logTotal = 0;  // ln of the sum over all completions of prod 1/x!
    double longest = 0, shortest = 0;
    std::vector<Edge> edges;
  };

  void Spend(int64_t units) {
    workLeft_ -= units;
    if (workLeft_ < 0) throw WorkExhausted{};
  }

  struct KeyHash {
    size_t operator()(const std::vector<int64_t>& key) const {
      uint64_t h = 1469598103934665603ULL;
      for (const int64_t v : key) h = (h ^ static_cast<uint64_t>(v)) * 1099511628211ULL;
      return static_cast<size_t>(h ^ (h >> 29));
    }
  };

  // The node of `key_` (sorted remaining row totals, then the stage), added when new.
  int32_t NodeOfKey() {
    const auto found = index_.find(key_);
    if (found != index_.end()) return found->second;
    Spend(1);
    const auto stage = static_cast<size_t>(key_.back());
    Node node{stage, std::vector<int64_t>(key_.begin(), key_.end() - 1), 0, 0, 0, {}};
    const int64_t remaining = std::accumulate(node.rows.begin(), node.rows.end(), int64_t{0});
    node.logTotal = lnFact(remaining);
    for (const int64_t r : node.rows) node.logTotal -= lnFact(r);
    for (size_t j = stage; j < cols_.size(); ++j) node.logTotal -= lnFact(cols_[j]);
    const auto id = static_cast<int32_t>(nodes_.size());
    nodes_.push_back(std::move(node));
    index_.emplace(key_, id);
    return id;
  }

  int32_t NodeOf(size_t stage, const std::vector<int64_t>& rows) {
    key_ = rows;
    key_.push_back(static_cast<int64_t>(stage));
    return NodeOfKey();
  }

  // Every column of the node's stage that its remaining row totals allow.
  void Expand(int32_t id) {
    const size_t stage = nodes_[static_cast<size_t>(id)].stage;
    if (stage == cols_.size()) return;
    rows_ = nodes_[static_cast<size_t>(id)].rows;
    after_.assign(rows_.size(), 0);
    for (size_t i = rows_.size() - 1; i-- > 0;) after_[i] = after_[i + 1] + rows_[i + 1];
    column_.assign(rows_.size(), 0);
    edges_.clear();
    childStage_ = static_cast<int64_t>(stage) + 1;
    Place(0, cols_[stage], 0.0);
    // Columns that are permutations of one another among equal rows lead to the same child.
    std::sort(edges_.begin(), edges_.end(), [](const Edge& a, const Edge& b) {
      return a.child != b.child ? a.child < b.child : a.logWeight < b.logWeight;
    });
    std::vector<Edge> merged;
    for (const Edge& e : edges_) {
      if (!merged.empty() && merged.back().child == e.child && std::abs(merged.back().logWeight - e.logWeight) < 1e-12) {
        merged.back().count += 1;
      } else {
        merged.push_back(e);
      }
    }
    nodes_[static_cast<size_t>(id)].edges = std::move(merged);
  }

  // Row i onwards of the column being placed, `left` of its total still to place.
  void Place(size_t i, int64_t left, double logWeight) {
    if (i + 1 == rows_.size()) {
      column_[i] = left;
      Spend(1);
      key_.resize(rows_.size());
      for (size_t r = 0; r < rows_.size(); ++r) key_[r] = rows_[r] - column_[r];
      std::sort(key_.begin(), key_.end(), std::greater<>());
      key_.push_back(childStage_);
      edges_.push_back({NodeOfKey(), logWeight - lnFact(left), 1});
      return;
    }
    for (int64_t x = std::max<int64_t>(0, left - after_[i]); x <= std::min(rows_[i], left); ++x) {
      column_[i] = x;
      Place(i + 1, left - x, logWeight - lnFact(x));
    }
  }

  // Children are always added after their parents, so a backward sweep sees them first.
  void Bound(Node& node) {
    if (node.edges.empty()) return;  // the end: the empty path
    node.longest = -HUGE_VAL;
    node.shortest = HUGE_VAL;
    for (const Edge& e : node.edges) {
      const Node& child = nodes_[static_cast<size_t>(e.child)];
      node.longest = std::max(node.longest, e.logWeight + child.longest);
      node.shortest = std::min(node.shortest, e.logWeight + child.shortest);
    }
  }

  double SumOverPaths() {
    // The distinct past weights that reach each node, with how many partial tables carry them.
    struct Past {
      double logWeight;
      double count;
    };
    std::vector<std::unordered_map<int64_t, Past>> pasts(nodes_.size());
    pasts[static_cast<size_t>(root_)].emplace(0, Past{0.0, 1.0});
    long double p = 0;
    for (size_t id = 0; id < nodes_.size(); ++id) {
      const Node& node = nodes_[id];
      for (const auto& [key, past] : pasts[id]) {
        Spend(1);
        const double bestCase = m_.logConstant + past.logWeight + node.longest;
        const double worstCase = m_.logConstant + past.logWeight + node.shortest;
        if (bestCase <= m_.logThreshold) {  // even the most probable completion counts
          p += static_cast<long double>(past.count) *
               std::exp(static_cast<long double>(m_.logConstant + past.logWeight + node.logTotal));
          continue;
        }
        if (worstCase > m_.logThreshold) continue;  // no completion counts
        for (const Edge& e : node.edges) {
          Spend(1);
          const double weight = past.logWeight + e.logWeight;
          // Weights equal but for rounding merge; 1e-9 is far inside the tolerance.
          const auto bucket = static_cast<int64_t>(std::llround(weight * 1e9));
          auto [at, added] = pasts[static_cast<size_t>(e.child)].try_emplace(bucket, Past{weight, 0.0});
          at->second.count += past.count * e.count;
        }
      }
      pasts[id].clear();
    }
    return static_cast<double>(std::min<long double>(p, 1.0L));
  }

  const Margins& m_;
  const LogFactorials& lnFact;
  int64_t workLeft_;
  std::vector<int64_t> cols_;
  std::vector<Node> nodes_;
  std::unordered_map<std::vector<int64_t>, int32_t, KeyHash> index_;
  int32_t root_ = 0;
  // Scratch of Expand and Place.
  std::vector<int64_t> key_, rows_, after_, column_;
  std::vector<Edge> edges_;
  int64_t childStage_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Monte Carlo: random tables with the observed margins, drawn column by column and row by row
// from the conditional hypergeometric distributions, with a fixed seed.

class UniformSource {
 public:
  explicit UniformSource(uint64_t seed) : engine_(seed) {}
  // The generator's output is fixed by the standard; the conversion is ours, so the draws are
  // the same with every library.
  double operator()() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

 private:
  std::mt19937_64 engine_;
};

// The number of successes in `draws` draws without replacement from `population` items of which
// `successes` are successes, by inversion outwards from the mode.
int64_t Hypergeometric(int64_t population, int64_t successes, int64_t draws, const LogFactorials& lnFact,
                       UniformSource& uniform) {
  const int64_t failures = population - successes;
  const int64_t low = std::max<int64_t>(0, draws - failures), high = std::min(draws, successes);
  if (low == high) return low;
  const auto logPmf = [&](int64_t k) {
    return lnFact(successes) - lnFact(k) - lnFact(successes - k) + lnFact(failures) -
           lnFact(draws - k) - lnFact(failures - draws + k) - lnFact(population) +
           lnFact(draws) + lnFact(population - draws);
  };
  const int64_t mode = std::clamp<int64_t>((draws + 1) * (successes + 1) / (population + 2), low, high);
  double u = uniform();
  const double atMode = std::exp(logPmf(mode));
  u -= atMode;
  if (u < 0) return mode;
  int64_t down = mode, up = mode;
  double pDown = atMode, pUp = atMode;
  while (down > low || up < high) {
    if (up < high) {
      pUp *= static_cast<double>(successes - up) * static_cast<double>(draws - up) /
             (static_cast<double>(up + 1) * static_cast<double>(failures - draws + up + 1));
      ++up;
      u -= pUp;
      if (u < 0) return up;
    }
    if (down > low) {
      pDown *= static_cast<double>(down) * static_cast<double>(failures - draws + down) /
               (static_cast<double>(successes - down + 1) * static_cast<double>(draws - down + 1));
      --down;
      u -= pDown;
      if (u < 0) return down;
    }
  }
  return mode;  // only rounding leaves probability over
}

TFisherResult MonteCarloP(const Margins& m) {
  UniformSource uniform(FisherMonteCarloSeed);
  int64_t atMostAsProbable = 0;
  std::vector<int64_t> rowsLeft(m.rows.size());
  for (int64_t t = 0; t < FisherMonteCarloTables; ++t) {
    rowsLeft = m.rows;
    int64_t poolLeft = m.n;
    double logCells = 0;
    for (const int64_t column : m.cols) {
      int64_t left = column, population = poolLeft;
      for (size_t r = 0; r < rowsLeft.size(); ++r) {
        const int64_t x = r + 1 == rowsLeft.size() ? left : Hypergeometric(population, rowsLeft[r], left, m.lnFact, uniform);
        population -= rowsLeft[r];
        rowsLeft[r] -= x;
        left -= x;
        logCells += m.lnFact(x);
      }
      poolLeft -= column;
    }
    if (m.logConstant - logCells <= m.logThreshold) ++atMostAsProbable;
  }
  TFisherResult result;
  result.Method = FisherMethod::MonteCarlo;
  result.Tables = FisherMonteCarloTables;
  result.P = static_cast<double>(atMostAsProbable) / static_cast<double>(FisherMonteCarloTables);
  result.StandardError = std::sqrt(result.P * (1 - result.P) / static_cast<double>(FisherMonteCarloTables));
  return result;
}

}  // namespace

double MonteCarloWork(const std::vector<int64_t>& rowTotals, const std::vector<int64_t>& colTotals) {
  constexpr double DrawCost = 10;  // the probability at the mode: nine table look-ups and an exp
  const double n = static_cast<double>(std::accumulate(rowTotals.begin(), rowTotals.end(), int64_t{0}));
  if (n < 2 || rowTotals.size() < 2) return 0;
  double perTable = 0;
  for (const int64_t column : colTotals) {
    const auto draws = static_cast<double>(column);
    for (size_t r = 0; r + 1 < rowTotals.size(); ++r) {
      const double share = static_cast<double>(rowTotals[r]) / n;
      const double variance = draws * share * (1 - share) * (n - draws) / (n - 1);
      perTable += DrawCost + 2 * std::sqrt(std::max(variance, 0.0));
    }
  }
  return perTable * static_cast<double>(FisherMonteCarloTables);
}

TFisherResult FisherExactTest(const std::vector<std::vector<int64_t>>& counts, int64_t workLimit,
                              double monteCarloWorkLimit) {
  Table table = WithoutEmptyLines(counts);
  TFisherResult result;
  if (table.size() < 2 || table[0].size() < 2) return result;
  // The row totals are the network's nodes: the shorter side keeps them few.
  if (table.size() > table[0].size()) table = Transposed(table);
  const Margins margins = MarginsOf(table);
  if (table.size() == 2 && table[0].size() == 2) {
    result.P = std::min(TwoByTwoP(margins), 1.0);
    return result;
  }
  try {
    FisherNetwork network(margins, workLimit);
    result.P = network.P();
    return result;
  } catch (const WorkExhausted&) {
    if (MonteCarloWork(margins.rows, margins.cols) > monteCarloWorkLimit) {
      result.Method = FisherMethod::TooLarge;
      return result;
    }
    return MonteCarloP(margins);
  }
}

}  // namespace qora
