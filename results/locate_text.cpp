#include "results/locate_text.h"

namespace qora {

namespace {

bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// The search behind LocateText on `text`, whose character before its first one is `before`
// (none at the start of the whole text). `start` and the result are 0-based within `text`.
std::optional<std::size_t> LocateFrom(std::u16string_view text, std::optional<char16_t> before,
                                      std::u16string_view find, bool wholeWord, std::size_t start) {
  if (find.empty()) return std::nullopt;
  const std::size_t length = find.size();
  while (start <= text.size()) {
    const std::size_t at = text.find(find, start);
    if (at == std::u16string_view::npos) return std::nullopt;
    if (!wholeWord) return at;
    const std::optional<char16_t> left = at > 0 ? std::optional<char16_t>(text[at - 1]) : before;
    const bool letterBefore = left.has_value() && IsAsciiLetter(*left);
    const bool letterAfter = at + length < text.size() && IsAsciiLetter(text[at + length]);
    if (!letterBefore && !letterAfter) return at;
    // Stepping the start by the find text's length from the previous start finds this same
    // occurrence again until the start has passed it; jump there in one step.
    start += ((at - start) / length + 1) * length;
  }
  return std::nullopt;
}

}  // namespace

std::u16string WithCrLf(std::u16string_view lfText) {
  std::u16string out;
  out.reserve(lfText.size() + lfText.size() / 16);
  for (const char16_t c : lfText) {
    if (c == u'\n') out.push_back(u'\r');
    out.push_back(c);
  }
  return out;
}

std::u16string WithoutCrLf(std::u16string_view crlfText) {
  std::u16string out;
  out.reserve(crlfText.size());
  for (std::size_t i = 0; i < crlfText.size(); ++i) {
    if (crlfText[i] == u'\r' && i + 1 < crlfText.size() && crlfText[i + 1] == u'\n') continue;
    out.push_back(crlfText[i]);
  }
  return out;
}

std::size_t CrLfOffset(std::u16string_view lfText, std::size_t lfOffset) {
  std::size_t offset = lfOffset;
  const std::size_t end = lfOffset < lfText.size() ? lfOffset : lfText.size();
  for (std::size_t i = 0; i < end; ++i) {
    if (lfText[i] == u'\n') ++offset;
  }
  return offset;
}

std::size_t LfOffset(std::u16string_view lfText, std::size_t crlfOffset) {
  std::size_t crlf = 0;
  for (std::size_t i = 0; i < lfText.size(); ++i) {
    const std::size_t width = lfText[i] == u'\n' ? 2 : 1;
    if (crlf + width > crlfOffset) return i;
    crlf += width;
  }
  return lfText.size();
}

std::optional<std::size_t> LocateText(std::u16string_view text, std::u16string_view find, bool wholeWord,
                                      std::size_t start) {
  const std::size_t from = start > 0 ? start - 1 : 0;
  const auto at = LocateFrom(text, std::nullopt, find, wholeWord, from);
  if (!at) return std::nullopt;
  return *at + 1;
}

ReplaceAllResult ReplaceAllText(std::u16string_view text, std::u16string_view find, std::u16string_view replacement,
                                bool wholeWord, std::size_t start) {
  ReplaceAllResult result;
  result.caret = start > 0 ? start - 1 : 0;
  // The text as changed so far is result.text followed by `rest`; every search starts in `rest`.
  std::u16string_view rest = text;
  std::size_t from = result.caret;
  std::optional<char16_t> before;
  while (const auto at = LocateFrom(rest, before, find, wholeWord, from)) {
    result.text.append(rest.substr(0, *at));
    result.text.append(replacement);
    rest.remove_prefix(*at + find.size());
    ++result.count;
    result.caret = result.text.size();
    before = result.text.empty() ? std::optional<char16_t>() : std::optional<char16_t>(result.text.back());
    from = 0;
  }
  result.text.append(rest);
  return result;
}

}  // namespace qora
