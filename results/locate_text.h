#pragma once
// Searching the results text. Positions follow the results file: every line break counts as
// the two characters CR LF, and positions are 1-based, so that a found position less one is
// where the selection starts in a text that holds CR LF breaks.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qora {

// The text with each '\n' written as CR LF, and back.
std::u16string WithCrLf(std::u16string_view lfText);
std::u16string WithoutCrLf(std::u16string_view crlfText);

// 0-based offsets between a text with '\n' breaks and the same text with CR LF breaks. An
// offset that falls between the CR and the LF of a break maps to the end of that line.
std::size_t CrLfOffset(std::u16string_view lfText, std::size_t lfOffset);
std::size_t LfOffset(std::u16string_view lfText, std::size_t crlfOffset);

// The first acceptable occurrence of `find` at or after the 1-based position `start`, as a
// 1-based position. Case-sensitive; an empty `find` is never found. With `wholeWord`, an
// occurrence touching an ASCII letter on either side is rejected, and the search goes on from
// the previous start advanced by the length of `find`.
std::optional<std::size_t> LocateText(std::u16string_view text, std::u16string_view find, bool wholeWord,
                                      std::size_t start);

struct ReplaceAllResult {
  std::u16string text;
  int count = 0;
  std::size_t caret = 0;  // 0-based, right after the last replacement (unchanged without one)
};

// Replaces every occurrence that LocateText finds, starting at the 1-based `start`; each next
// search begins right after the inserted replacement, in the text as changed so far.
ReplaceAllResult ReplaceAllText(std::u16string_view text, std::u16string_view find, std::u16string_view replacement,
                                bool wholeWord, std::size_t start);

}  // namespace qora
