#pragma once
// The chi-square upper-tail probability and the text rules for every number shown or written.

#include <string>

namespace qora {

// The process-wide decimal separator used by every number text ('.' until set).
char DecimalSeparator();
void SetDecimalSeparator(char separator);

// About erfc(|z| / sqrt 2): twice the upper standard normal tail beyond |z|.
double NormalTwoTailProb(double z);

// Upper-tail probability of the statistic X with DF degrees of freedom (Wilson-Hilferty).
double ChiSquareProb(double X, double DF);

// The value rounded to 7 significant digits, then written with exactly d decimals and the
// current decimal separator; more than 7 digits before the point give scientific notation.
std::string FixedText(double value, int d);

// Removes the "0" of the first "0" + separator in the text.
std::string DropLeadingZero(const std::string& text);

// The p value text shown after "p=": leading zero dropped, an all-zero text replaced by an
// upper bound chosen by DigitsAdj.
std::string PValueText(const std::string& text, int DigitsAdj);

// The upper tail of a chi-square statistic: from the distribution itself when `exact`, else
// the Wilson-Hilferty approximation ChiSquareProb.
double ChiSquareTail(double X, double DF, bool exact);

// The whole calling pattern for a p value: ChiSquareTail, FixedText with max(DigitsAdj, 2)
// decimals, PValueText.
std::string PValueOf(double statistic, double df, int DigitsAdj, bool exact = false);

// A p value that is no chi-square tail (a binomial or normal one) in the same text form.
std::string ProbabilityText(double p, int DigitsAdj);

}  // namespace qora
