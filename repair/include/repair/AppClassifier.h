// Sorts the records of the installed apps, once the catalogue has answered, into the three
// lists the user sees: recommended for repair, repair not supported, no repair needed.
#pragma once

#include <string>
#include <vector>

#include "catalogue/CatalogueAnswer.h"
#include "repair/IpaItemInfo.h"

struct AppClassification {
    std::vector<IpaItemInfo> recommendItems;
    std::vector<IpaItemInfo> unsupportedItems;
    std::vector<IpaItemInfo> unneededItems;
    bool storeAppInstalled = false;
    bool storeAppNeedsRepair = false;
};

// Copies the catalogue's data of each matched app into its record in `installedItems` and
// returns the three lists; a record of an unfinished repair is recommended in any case.
// `answers` is null when the answer held no usable array. When the
// store app is not installed on the device `udid` (the device the records were listed from),
// its placeholder for that device ends the recommended list.
AppClassification ClassifyApps(const std::string& udid, std::vector<IpaItemInfo>& installedItems,
                               const CatalogueAnswerList* answers);
