#include "repair/IpaItemInfo.h"

IpaItemInfo MakeStoreAppPlaceholder() {
    IpaItemInfo placeholder;
    placeholder.bundleId = kStoreAppBundleId;
    placeholder.displayName = kStoreAppDisplayName;
    placeholder.appid = kStoreAppPlaceholderId;
    return placeholder;
}

bool IsStoreApp(const IpaItemInfo& record) {
    return record.bundleId == kStoreAppBundleId;
}
