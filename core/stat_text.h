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

// The whole calling pattern for a p value: ChiSquareProb, FixedText with max(DigitsAdj, 2)
// decimals, PValueText.
std::string PValueOf(double statistic, double df, int DigitsAdj);

}  // namespace qora
