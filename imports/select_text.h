#pragma once
// The SELECT a user types as the source of a database import. It becomes the inner part of
// the program's own query, so it must be exactly one statement, and one that reads.

#include <string>
#include <string_view>

namespace qora {

// The statement without the blanks around it and without one ';' at its end.
std::string TrimmedSelect(std::string_view text);

// Why `text` can't be the source of an import, or empty when it can: it must begin with
// SELECT or WITH, after any comments, and hold no ';' but one at its end. A ';' inside a
// quoted text is refused too: telling it from a second statement would take each database's
// own rules for quotes and escapes, and a mistake there would let a second statement through.
std::string WhyNotOneSelect(std::string_view text);

}  // namespace qora
