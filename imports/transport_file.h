#pragma once
// A SAS transport file is a run of 80-byte records: the library's header, then one member (a
// data set) after another, each its header records, the descriptions of its variables and its
// cases, padded with blanks to a whole record. The library that reads the cases takes the first
// member only, takes whatever follows its header as cases, and stops at the end of a cut-short
// file without a word; this walk over the records finds where the members end.

#include <cstdint>
#include <string>

namespace qora {

struct TransportLayout {
  // Why the file can't be taken as a whole (it is cut short); empty when it can, and when the
  // file is not a transport file at all, which the library then says.
  std::string problem;
  // Where the cases of the first member end: what follows is not its cases. -1 when unknown.
  int64_t firstMemberEnd = -1;
};

TransportLayout ReadTransportLayout(const std::string& fileName);

}  // namespace qora
