#include "imports/select_text.h"

#include <cctype>

namespace qora {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool IsWordCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// The text after the blanks and comments at its start.
std::string_view AfterLeadingComments(std::string_view text) {
  for (;;) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    if (text.starts_with("--")) {
      const size_t end = text.find('\n');
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    } else if (text.starts_with("/*")) {
      const size_t end = text.find("*/", 2);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
    } else {
      return text;
    }
  }
}

bool StartsWithWord(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != word[i]) return false;
  }
  return text.size() == word.size() || !IsWordCharacter(text[word.size()]);
}

}  // namespace

std::string TrimmedSelect(std::string_view text) {
  const auto trimEnd = [&] {
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  };
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  trimEnd();
  if (!text.empty() && text.back() == ';') {
    text.remove_suffix(1);
    trimEnd();
  }
  return std::string(text);
}

std::string WhyNotOneSelect(std::string_view text) {
  const std::string statement = TrimmedSelect(text);
  const std::string_view start = AfterLeadingComments(statement);
  if (start.empty()) return "Type a SELECT statement.";
  if (statement.find('\0') != std::string::npos) return "The statement holds a NUL character.";
  if (statement.find(';') != std::string::npos) {
    return "Type one SELECT statement: a ';' may only end it, not stand inside it.";
  }
  if (!StartsWithWord(start, "SELECT") && !StartsWithWord(start, "WITH")) {
    return "The statement must begin with SELECT or WITH.";
  }
  return {};
}

}  // namespace qora
