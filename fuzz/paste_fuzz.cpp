// Feeds arbitrary text to the paste check and parse for a selection whose shape comes from
// the first two bytes: an accepted paste holds exactly one valid count per selected cell.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/count_clipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int rows = 1 + data[0] % 8;
  const int cols = 1 + data[1] % 8;
  const bool allowStar = (data[0] & 0x80) != 0;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  const qora::PasteParse parse = qora::ParsePasteText(text, rows, cols, allowStar);
  if (parse.problem != qora::PasteProblem::None) {
    if (parse.message.empty()) std::abort();
    return 0;
  }
  if (parse.counts.size() != static_cast<size_t>(rows) * static_cast<size_t>(cols)) std::abort();
  for (const int32_t count : parse.counts) {
    if (count < -1 || (count == -1 && !allowStar)) std::abort();
  }
  return 0;
}
