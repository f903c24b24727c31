#pragma once
// Naming rules: one-character factor identifiers and names without blanks.

#include "core/contable.h"

#include <string>

namespace qora {

// Gives factors 1..n distinct one-character identifiers (whole UTF-8 characters).
bool AssignFactorIDs(int n, const string7& FactorNames, char07& FactorIDs);

// Every space becomes an underscore; tabs and other characters stay.
void BlanksToUnderscores(std::string& s);

// Applies BlanksToUnderscores to factor names 1..n and their level names 1..NLevels[i].
void NamesBlanksToUnderscores(int n, string7& FactorNames, const integer7& NLevels, string7dyn& LevelNames);

// The first whole UTF-8 character of s (empty for an empty string).
std::string FirstUtf8Char(const std::string& s);

}  // namespace qora
