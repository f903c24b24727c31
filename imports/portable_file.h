#pragma once
// An SPSS portable file names its own character set: after 200 bytes of splash strings, a
// table of 256 bytes, one per place of the portable character set (the digits at 64 to 73, the
// letters after them, punctuation and signs further on). A writer fills the places of
// characters it lacks with bytes it already used: the digit 0 at most of them, some the
// digits at the places of the superscript digits. Each byte means the character of its first
// place; the library that reads the file takes its last, and so reads a 1 as a superscript one
// and refuses the file. The changes below leave each byte at its first place only, giving the
// repeats bytes that the file's text never uses.

#include <cstdint>
#include <string>
#include <vector>

namespace qora {

struct ByteChange {
  int64_t offset = 0;
  char byte = 0;
};

// The changes that make the file's character table name each byte once, in order of offset;
// none when the table names each byte once already or can't be found.
std::vector<ByteChange> PortableTableRepairs(const std::string& fileName);

}  // namespace qora
