// When a device's installed-app list arrives: one repair record per app, and the catalogue
// query about all of them.
#pragma once

#include <vector>

#include "device/DeviceTypes.h"
#include "platform/MessageLoop.h"
#include "repair/IpaItemInfo.h"

class MessageTarget;

// Records in list order with the device's fields copied and everything else as at creation.
std::vector<IpaItemInfo> MakeInstalledItems(const DeviceAppList& listing);

// Queues the app-status query about `apps` (also when there are none) on the background
// pool; the answer comes back to `window` as UM_CATALOG_RESULT or UM_CATALOG_FAILED, with
// `replyParam` as its lParam.
void PostCatalogueQuery(const InstalledAppList& apps, MessageTarget& window, LPARAM replyParam);
