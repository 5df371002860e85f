// When a device's installed-app list arrives: one repair record per app (and per unfinished
// repair), and the catalogue query about all of them.
#pragma once

#include <vector>

#include "device/DeviceTypes.h"
#include "device/UnfinishedRepairs.h"
#include "platform/MessageLoop.h"
#include "repair/IpaItemInfo.h"

class MessageTarget;

// Records in list order with the device's fields copied and everything else as at creation,
// then one record for each unfinished repair of an app the device no longer lists (name,
// version and icon from the repair). Every app with an unfinished repair is marked so, with
// the package that repair kept.
std::vector<IpaItemInfo> MakeInstalledItems(const DeviceAppList& listing,
                                            const std::vector<UnfinishedRepair>& unfinished);

// Queues the app-status query about the apps of `records` (also when there are none) on the
// background pool; the answer comes back to `window` as UM_CATALOG_RESULT or
// UM_CATALOG_FAILED, with `replyParam` as its lParam.
void PostCatalogueQuery(const std::vector<IpaItemInfo>& records, MessageTarget& window,
                        LPARAM replyParam);
