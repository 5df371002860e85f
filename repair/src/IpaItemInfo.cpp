/*
 * Builds the store app's placeholder row, and IsStoreApp recognises that row by its bundle ID
 * alone.
 */
#include "repair/IpaItemInfo.h"

IpaItemInfo MakeStoreAppPlaceholder(const std::string& udid) {
    IpaItemInfo placeholder;
    placeholder.udid = udid;
    placeholder.bundleId = kStoreAppBundleId;
    placeholder.displayName = kStoreAppDisplayName;
    placeholder.appid = kStoreAppPlaceholderId;
    return placeholder;
}

bool IsStoreApp(const IpaItemInfo& record) {
    return record.bundleId == kStoreAppBundleId;
}
