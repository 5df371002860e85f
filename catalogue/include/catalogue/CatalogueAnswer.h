// Reading the catalogue's app-status answer: a JSON array with one object per app known to
// the catalogue.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/CatalogueFields.h"

// One app as the catalogue's answer describes it.
struct CatalogueAnswer : CatalogueFields {
    std::string bundleId;
    std::string displayName;  // "simpleName"
};

using CatalogueAnswerList = std::vector<CatalogueAnswer>;

// Parses `text`. Each object element of a top-level array gives one answer, in array order,
// with appid ("id", decimal), bundleId, ipaversion ("version"), osversion ("osVersion"),
// appleCode, safeCode, loseSafeCode, displayName ("simpleName") and type (low 32 bits;
// kCatalogueTypeAbsent without the key); a field without its key stays empty. Keys match
// exactly; a later duplicate key wins; a key whose value has another JSON type, unknown keys
// and elements that are not objects are ignored.
// Returns false when the text is not JSON. `*list` is set only when the array has at least
// one element (it may then hold no answer), and reset otherwise.
bool ParseCatalogueAnswer(std::string_view text, std::unique_ptr<CatalogueAnswerList>* list);
