#include "core/naming.h"

#include <set>

namespace qora {

namespace {

size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;  // a stray continuation or invalid byte stands for itself
}

const std::string Pending = "*";

}  // namespace

std::string FirstUtf8Char(const std::string& s) {
  if (s.empty()) return {};
  const size_t len = Utf8Length(static_cast<unsigned char>(s[0]));
  return s.substr(0, std::min(len, s.size()));
}

bool AssignFactorIDs(int n, const string7& FactorNames, char07& FactorIDs) {
  std::set<std::string> taken;

  auto takeFactorID = [&](int i, const std::string& candidate) {
    if (taken.count(candidate) != 0) {
      FactorIDs[i] = Pending;
    } else {
      taken.insert(candidate);
      FactorIDs[i] = candidate;
    }
  };

  // Only the first character of the name in [low, high] is offered, even if it is taken.
  auto firstCharIn = [&](int i, char low, char high) {
    for (const char c : FactorNames[i]) {
      if (c >= low && c <= high) {
        takeFactorID(i, std::string(1, c));
        return true;
      }
    }
    return false;
  };

  for (int i = 1; i <= n; ++i) {
    if (!firstCharIn(i, 'A', 'Z') && !firstCharIn(i, '0', '9')) {
      takeFactorID(i, FirstUtf8Char(FactorNames[i]));
    }
  }

  for (int i = n; i >= 1; --i) {
    if (FactorIDs[i] != Pending) continue;
    takeFactorID(i, std::string(1, static_cast<char>(64 + i)));
    for (char c = 'Z'; FactorIDs[i] == Pending && c > ' '; --c) {
      takeFactorID(i, std::string(1, c));
    }
  }
  return true;
}

void BlanksToUnderscores(std::string& s) {
  for (char& c : s) {
    if (c == ' ') c = '_';
  }
}

void NamesBlanksToUnderscores(int n, string7& FactorNames, const integer7& NLevels, string7dyn& LevelNames) {
  for (int i = 1; i <= n; ++i) {
    BlanksToUnderscores(FactorNames[i]);
    for (int l = 1; l <= NLevels[i] && l < static_cast<int>(LevelNames[i].size()); ++l) {
      BlanksToUnderscores(LevelNames[i][static_cast<size_t>(l)]);
    }
  }
}

}  // namespace qora
