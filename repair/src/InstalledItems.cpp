#include "repair/InstalledItems.h"

#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueRequest.h"
#include "common/WindowMessages.h"
#include "stats/TaskPool.h"

std::vector<IpaItemInfo> MakeInstalledItems(const InstalledAppList& apps) {
    std::vector<IpaItemInfo> records;
    records.reserve(apps.size());
    for (const InstalledApp& app : apps) {
        IpaItemInfo& record = records.emplace_back();
        record.bundleId = app.bundleId;
        record.displayName = app.displayName;
        record.bundleName = app.bundleName;
        record.version = app.version;
        record.iconPath = app.iconPath;
        record.appIdentifier = app.appIdentifier;
        record.staticDiskUsage = app.staticDiskUsage;
        record.dynamicDiskUsage = app.dynamicDiskUsage;
    }
    return records;
}

void PostCatalogueQuery(const InstalledAppList& apps, MessageTarget& window) {
    auto* job = new CatalogueQueryJob;
    job->window = &window;
    job->replyMessage = UM_CATALOG_RESULT;
    for (const InstalledApp& app : apps) {
        AppendCatalogueEntry(&job->entries, app.bundleId, app.hasMarkerFolder);
    }
    // The pool's task frees the job.
    PostTask(&QueryCatalogue, job);
}
