/*
 * Text helpers: a numeric comparison of up to four dotted version parts, and a split on a
 * multi-character delimiter.
 */
#include "common/TextUtil.h"

#include <array>
#include <cstdio>

#include "common/CodePage.h"

namespace {

std::array<int, 4> VersionComponents(const char16_t* text) {
    std::array<int, 4> parts{};
    std::string narrow = WideToCodePage(text, CP_UTF8);
    // Parsing stops at the first part that is not a number, and missing parts stay 0: "1.2" gives
    // {1,2,0,0}.
    std::sscanf(narrow.c_str(), "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]);
    return parts;
}

}  // namespace

int CompareDottedVersion(const char16_t* first, const char16_t* second) {
    if (first == nullptr || second == nullptr) {
        return -1;
    }
    std::array<int, 4> a = VersionComponents(first);
    std::array<int, 4> b = VersionComponents(second);
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            // Parts compare as numbers, so "1.10" beats "1.9". The result is 1 when first is
            // higher and 2 when it is lower.
            return a[i] > b[i] ? 1 : 2;
        }
    }
    return 0;
}

std::vector<std::string> SplitString(const std::string& text, const std::string& delimiter) {
    std::vector<std::string> pieces;
    if (delimiter.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    // One extra delimiter lets the loop take the last piece like the others: "a,b" becomes "a,b,"
    // and yields "a" and "b". Empty text yields one empty piece.
    std::string extended = text + delimiter;
    size_t position = 0;
    while (position < extended.size()) {
        size_t next = extended.find(delimiter, position);
        pieces.push_back(extended.substr(position, next - position));
        position = next + delimiter.size();
    }
    return pieces;
}
