#include "repair/AppClassifier.h"

#include <algorithm>

namespace {

const CatalogueAnswer* FindFirstAnswer(const CatalogueAnswerList* answers,
                                       const std::string& bundleId) {
    if (answers == nullptr) {
        return nullptr;
    }
    auto found = std::find_if(answers->begin(), answers->end(), [&](const CatalogueAnswer& answer) {
        return answer.bundleId == bundleId;
    });
    return found == answers->end() ? nullptr : &*found;
}

// An app signed with its public store build or with the currently valid signing starts
// fine. Any other signing, revoked or unknown, is repaired.
bool NeedsRepair(const IpaItemInfo& record) {
    return record.appIdentifier != record.appleCode && record.appIdentifier != record.safeCode;
}

}  // namespace

AppClassification ClassifyApps(const std::string& udid, std::vector<IpaItemInfo>& installedItems,
                               const CatalogueAnswerList* answers) {
    AppClassification result;
    for (IpaItemInfo& record : installedItems) {
        if (IsStoreApp(record)) {
            result.storeAppInstalled = true;
        }
        const CatalogueAnswer* answer = FindFirstAnswer(answers, record.bundleId);
        if (answer != nullptr) {
            record.Catalogue() = *answer;
        }
        // An unfinished repair is recommended whatever the catalogue says now: the app's data
        // waits on the PC.
        if (!record.unfinished && answer == nullptr) {
            result.unsupportedItems.push_back(record);
            continue;
        }
        if (!record.unfinished && !NeedsRepair(record)) {
            result.unneededItems.push_back(record);
            continue;
        }
        result.recommendItems.push_back(record);
        if (IsStoreApp(record)) {
            result.storeAppNeedsRepair = true;
        }
    }
    if (!result.storeAppInstalled) {
        result.recommendItems.push_back(MakeStoreAppPlaceholder(udid));
    }
    return result;
}
