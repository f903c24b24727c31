#include "core/stat_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/chi_square.h"

namespace qora {

namespace {
char activeSeparator = '.';
}  // namespace

char DecimalSeparator() { return activeSeparator; }
void SetDecimalSeparator(char separator) { activeSeparator = separator; }

double NormalTwoTailProb(double z) {
  const double a = std::fabs(z / 1.414213562);
  const double t = 1.0 / (1.0 + 0.5 * a);
  const double s =
      t * (1.00002368 +
           t * (0.37409196 +
                t * (0.09678418 +
                     t * (-0.18628806 +
                          t * (0.27886807 + t * (-1.13520398 + t * (1.48851587 + t * (-0.82215223 + t * 0.17087277))))))));
  return t * std::exp(-a * a - 1.26551223 + s);
}

double ChiSquareProb(double X, double DF) {
  if (DF <= 0 || X < 0) return 1.0;
  const double c = 2.0 / (9.0 * DF);
  const double r = X == 0 ? 0.0 : std::pow(X / DF, 0.33333333);
  const double z = (r - (1.0 - c)) / std::sqrt(c);
  if (z <= 0) return 1.0 - NormalTwoTailProb(std::fabs(z)) / 2.0;
  return NormalTwoTailProb(z) / 2.0;
}

namespace {

// Rounds the decimal digit string (an integer of digits.size() digits) half away from zero,
// keeping `keep` leading digits; returns true when the rounding carried into a new digit.
bool RoundDigits(std::string& digits, size_t keep) {
  if (keep >= digits.size()) return false;
  const bool up = digits[keep] >= '5';
  digits.resize(keep);
  if (!up) return false;
  for (size_t i = keep; i-- > 0;) {
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      return false;
    }
  }
  digits.insert(digits.begin(), '1');
  return true;
}

std::string ScientificText(double value) {
  // 7 significant digits: d.dddddd E+XX, with the current separator.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 6);
  std::string text(buffer, result.ptr);
  std::replace(text.begin(), text.end(), '.', activeSeparator);
  std::replace(text.begin(), text.end(), 'e', 'E');
  return text;
}

}  // namespace

std::string FixedText(double value, int d) {
  d = std::max(d, 0);
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";

  // Shortest-exact rounding to 7 significant digits, independent of the C locale.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 6);
  const std::string sci(buffer, result.ptr);
  const bool negative = sci[0] == '-';
  const size_t mantissaStart = negative ? 1 : 0;
  const size_t ePos = sci.find('e');
  std::string digits;  // the 7 significant digits
  for (size_t i = mantissaStart; i < ePos; ++i) {
    if (sci[i] != '.') digits += sci[i];
  }
  const int exponent = std::atoi(sci.c_str() + ePos + 1);
  if (exponent >= 7) return ScientificText(value);

  // The value is 0.<digits> x 10^(exponent+1). Lay the digits out around the point.
  std::string intPart;
  std::string fracPart;
  if (exponent >= 0) {
    intPart = digits.substr(0, static_cast<size_t>(exponent) + 1);
    fracPart = digits.substr(static_cast<size_t>(exponent) + 1);
  } else {
    intPart = "0";
    fracPart = std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  }

  // Round the fixed-point form to d decimals (the second rounding, on the decimal text).
  if (fracPart.size() > static_cast<size_t>(d)) {
    std::string all = intPart + fracPart;
    const size_t keep = intPart.size() + static_cast<size_t>(d);
    RoundDigits(all, keep);  // a carry lengthens `all` by one leading digit
    intPart = all.substr(0, all.size() - static_cast<size_t>(d));
    fracPart = all.substr(all.size() - static_cast<size_t>(d));
  } else {
    fracPart.append(static_cast<size_t>(d) - fracPart.size(), '0');
  }
  const size_t firstNonZero = intPart.find_first_not_of('0');
  intPart = firstNonZero == std::string::npos ? "0" : intPart.substr(firstNonZero);
  if (intPart.size() > 7) return ScientificText(value);  // rounding carried into an 8th digit

  const bool isZero = intPart == "0" && fracPart.find_first_not_of('0') == std::string::npos;
  std::string text = (negative && !isZero) ? "-" : "";
  text += intPart;
  if (d > 0) {
    text += activeSeparator;
    text += fracPart;
  }
  return text;
}

std::string DropLeadingZero(const std::string& text) {
  const std::string pattern{'0', activeSeparator};
  const size_t pos = text.find(pattern);
  if (pos == std::string::npos) return text;
  std::string result = text;
  result.erase(pos, 1);
  return result;
}

std::string PValueText(const std::string& text, int DigitsAdj) {
  const std::string dropped = DropLeadingZero(text);
  int zeros = 0;
  if (DigitsAdj >= 0 && DigitsAdj <= 2) {
    zeros = 2;
  } else if (DigitsAdj >= 3 && DigitsAdj <= 5) {
    zeros = DigitsAdj;
  } else {
    return dropped;
  }
  std::string allZero(1, activeSeparator);
  allZero.append(static_cast<size_t>(zeros), '0');
  if (dropped != allZero) return dropped;
  std::string bound = "<";
  bound += activeSeparator;
  bound.append(static_cast<size_t>(zeros - 1), '0');
  bound += '1';
  return bound;
}

double ChiSquareTail(double X, double DF, bool exact) {
  return exact ? ChiSquareUpperTail(X, DF) : ChiSquareProb(X, DF);
}

std::string ProbabilityText(double p, int DigitsAdj) {
  return PValueText(FixedText(p, std::max(DigitsAdj, 2)), DigitsAdj);
}

std::string PValueOf(double statistic, double df, int DigitsAdj, bool exact) {
  return ProbabilityText(ChiSquareTail(statistic, df, exact), DigitsAdj);
}

}  // namespace qora
