// Small text helpers: dotted version comparison and splitting.
#pragma once

#include <string>
#include <vector>

// Compares up to four dotted numeric components (missing or unparsable ones count as 0).
// Returns 1 when `first` is newer, 2 when `second` is newer, 0 when equal, -1 when either
// text is missing.
int CompareDottedVersion(const char16_t* first, const char16_t* second);

// Splits at every occurrence of `delimiter`; empty pieces are kept, so "a,,b" gives three
// pieces, "a," gives "a" and "", and "" gives one empty piece.
std::vector<std::string> SplitString(const std::string& text, const std::string& delimiter);
