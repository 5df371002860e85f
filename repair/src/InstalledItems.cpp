#include "repair/InstalledItems.h"

#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueRequest.h"
#include "common/WindowMessages.h"
#include "stats/TaskPool.h"

std::vector<IpaItemInfo> MakeInstalledItems(const DeviceAppList& listing) {
    std::vector<IpaItemInfo> records;
    records.reserve(listing.apps.size());
    for (const InstalledApp& app : listing.apps) {
        records.emplace_back(listing.udid, app);
    }
    return records;
}

void PostCatalogueQuery(const InstalledAppList& apps, MessageTarget& window, LPARAM replyParam) {
    auto* job = new CatalogueQueryJob;
    job->window = &window;
    job->replyMessage = UM_CATALOG_RESULT;
    job->replyParam = replyParam;
    for (const InstalledApp& app : apps) {
        AppendCatalogueEntry(&job->entries, app.bundleId, app.hasMarkerFolder);
    }
    // The pool's task frees the job.
    PostTask(&QueryCatalogue, job);
}
