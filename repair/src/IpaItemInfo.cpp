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

void CopyCatalogueFields(const IpaItemInfo& from, IpaItemInfo& to) {
    to.appid = from.appid;
    to.ipaversion = from.ipaversion;
    to.type = from.type;
    to.appleCode = from.appleCode;
    to.safeCode = from.safeCode;
    to.loseSafeCode = from.loseSafeCode;
    to.osversion = from.osversion;
}
