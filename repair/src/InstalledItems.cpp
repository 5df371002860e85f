/*
 * Builds the rows for one device's app list and asks the catalogue about them. MakeInstalledItems
 * merges the listed apps with the repairs left unfinished and marks those rows. PostCatalogueQuery
 * hands every row's bundle ID to a pool task, which replies to the window with UM_CATALOG_RESULT.
 */
#include "repair/InstalledItems.h"

#include <algorithm>

#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueRequest.h"
#include "common/WindowMessages.h"
#include "stats/TaskPool.h"

std::vector<IpaItemInfo> MakeInstalledItems(const DeviceAppList& listing,
                                            const std::vector<UnfinishedRepair>& unfinished) {
    std::vector<IpaItemInfo> records;
    records.reserve(listing.apps.size() + unfinished.size());
    for (const InstalledApp& app : listing.apps) {
        records.emplace_back(listing.udid, app);
    }
    for (const UnfinishedRepair& repair : unfinished) {
        // This is a linear search for each unfinished repair, so the cost grows as listed apps
        // times unfinished repairs; the first row with the bundle ID wins.
        auto listed = std::find_if(records.begin(), records.end(), [&](const IpaItemInfo& record) {
            return record.bundleId == repair.bundleId;
        });
        if (listed == records.end()) {
            InstalledApp app;
            app.bundleId = repair.bundleId;
            app.displayName = repair.displayName;
            app.version = repair.version;
            app.iconPath = repair.iconPath;
            // The reserve covers every listed app and every unfinished repair, so this append
            // never reallocates.
            listed = records.emplace(records.end(), listing.udid, app);
            // Not listed: the repair stopped between the uninstall and the install.
            listed->appRemoved = true;
        }
        listed->unfinished = true;
        // Each row with an unfinished repair points at that repair's package.
        listed->ipafilepath = repair.packagePath;
    }
    return records;
}

void PostCatalogueQuery(const std::vector<IpaItemInfo>& records, MessageTarget& window,
                        LPARAM replyParam) {
    auto* job = new CatalogueQueryJob;
    job->window = &window;
    job->replyMessage = UM_CATALOG_RESULT;
    job->replyParam = replyParam;
    for (const IpaItemInfo& record : records) {
        AppendCatalogueEntry(&job->entries, record.bundleId, record.hasMarkerFolder);
    }
    // The pool's task frees the job.
    PostTask(&QueryCatalogue, job);
}
