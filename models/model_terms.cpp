#include "models/model_terms.h"

namespace qora {

int LevelLastTerm(int s, int n) {
  if (n < 1 || n > MaxFactors || s < 1 || s > n) return 0;
  int sum = 0;
  int binomial = 1;  // C(n, n)
  for (int k = n; k >= s; --k) {
    sum += binomial;
    binomial = binomial * k / (n - k + 1);  // C(n, k - 1) from C(n, k)
  }
  return sum;
}

void BuildModelTable(const TConTableRec& copy, TConTableRec& model) {
  const int n = copy.NFactors;
  model = TConTableRec{};
  model.NFactors = n;
  model.NCells = copy.NCells;
  for (int i = 1; i <= n; ++i) {
    const int source = n + 1 - i;
    model.FactorNames[i] = copy.FactorNames[source];
    model.FactorIDs[i] = copy.FactorIDs[source];
    model.NLevels[i] = copy.NLevels[source];
    model.LevelNames[i] = copy.LevelNames[source];
  }
  model.OBS.assign(static_cast<size_t>(copy.NCells) + 1, 0);
  if (copy.NCells < 1) return;
  // The copy's cells with its last factor fastest are the model table's cells in order.
  integer7 levels{};
  for (int i = 1; i <= n; ++i) levels[i] = 1;
  int position = n;
  size_t target = 1;
  while (position >= 1 && target < model.OBS.size()) {
    model.OBS[target++] = copy.OBS[static_cast<size_t>(CellIndex(levels, copy.NLevels, n))];
    StepLevelsLastFastest(position, levels, copy.NLevels, n);
  }
}

void BuildTermList(const TConTableRec& model, int& NTerms, dynString& TermLetters, dynString& TermDigits) {
  const int n = model.NFactors;
  NTerms = (n >= 1 && n <= MaxFactors) ? TermCountByFactors[static_cast<size_t>(n)] : 0;
  TermLetters.assign(static_cast<size_t>(NTerms) + 2, std::string());
  TermDigits.assign(static_cast<size_t>(NTerms) + 2, std::string());
  size_t k = 0;
  for (int size = n; size >= 1; --size) {
    std::array<int, MaxFactors + 1> c{};
    for (int i = 1; i <= size; ++i) c[static_cast<size_t>(i)] = i;
    for (;;) {
      ++k;
      for (int i = 1; i <= size; ++i) {
        const int factor = c[static_cast<size_t>(i)];
        TermLetters[k] += model.FactorIDs[factor];
        TermDigits[k] += static_cast<char>('0' + factor);
      }
      // Next combination: raise the last position that can still grow, reset the later ones.
      int p = size;
      while (p >= 1 && c[static_cast<size_t>(p)] == n - size + p) --p;
      if (p < 1) break;
      ++c[static_cast<size_t>(p)];
      for (int i = p + 1; i <= size; ++i) c[static_cast<size_t>(i)] = c[static_cast<size_t>(i) - 1] + 1;
    }
  }
  TermLetters[static_cast<size_t>(NTerms) + 1].assign(1, '0');
  TermDigits[static_cast<size_t>(NTerms) + 1].assign(1, '0');
}

std::string BracketNotation(const std::string& text) {
  std::string result = "[";
  const auto first = text.find_first_not_of(' ');
  std::string rest = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
  for (auto blank = rest.find(' '); blank != std::string::npos; blank = rest.find(' ')) {
    result += rest.substr(0, blank) + "][";
    rest.erase(0, blank + 1);
  }
  return result + rest + "]";
}

}  // namespace qora
