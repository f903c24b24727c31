#include "core/naming.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>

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

  // A name's first character that shows: an identifier that is a blank or a control
  // character would read as none in a data file. A name without any stays pending.
  auto firstVisibleChar = [&](int i) {
    const std::string& name = FactorNames[i];
    for (size_t b = 0; b < name.size(); ++b) {
      if (static_cast<unsigned char>(name[b]) > ' ' && name[b] != '\x7F') return FirstUtf8Char(name.substr(b));
    }
    return Pending;
  };

  for (int i = 1; i <= n; ++i) {
    if (!firstCharIn(i, 'A', 'Z') && !firstCharIn(i, '0', '9')) takeFactorID(i, firstVisibleChar(i));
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

bool NameTooLong(std::string_view name) {
  if (name.size() <= MaxNameChars) return false;
  size_t chars = 0;
  for (const char c : name) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++chars > MaxNameChars) return true;
  }
  return false;
}

std::vector<RepeatedName> RepeatedNames(std::span<const std::string> names) {
  std::vector<RepeatedName> repeats;
  std::unordered_map<std::string_view, size_t> first;
  first.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const auto [at, added] = first.emplace(names[i], i);
    if (!added) repeats.push_back({at->second, i});
  }
  return repeats;
}

std::vector<NameClash> NameClashes(const TConTableRec& table) {
  std::vector<NameClash> clashes;
  const auto n = static_cast<size_t>(table.NFactors);
  const std::span ids(table.FactorIDs.data() + 1, n);
  const std::span names(table.FactorNames.data() + 1, n);
  const std::vector<RepeatedName> sameIds = RepeatedNames(ids);
  const std::vector<RepeatedName> sameNames = RepeatedNames(names);
  for (size_t f = 0; f < n; ++f) {
    const int factor = static_cast<int>(f) + 1;
    for (const RepeatedName& r : sameIds) {
      if (r.later == f) clashes.push_back({ClashKind::FactorID, factor, static_cast<int>(r.earlier) + 1, 0, ids[f]});
    }
    for (const RepeatedName& r : sameNames) {
      if (r.later == f) clashes.push_back({ClashKind::FactorName, factor, static_cast<int>(r.earlier) + 1, 0, names[f]});
    }
    const dynString& levels = table.LevelNames[f + 1];
    const size_t count =
        levels.empty() ? 0 : std::min(levels.size() - 1, static_cast<size_t>(std::max(table.NLevels[f + 1], 0)));
    for (const RepeatedName& r : RepeatedNames(std::span(levels.data() + 1, count))) {
      clashes.push_back({ClashKind::LevelName, factor, static_cast<int>(r.earlier) + 1, static_cast<int>(r.later) + 1,
                         levels[r.later + 1]});
    }
  }
  return clashes;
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
