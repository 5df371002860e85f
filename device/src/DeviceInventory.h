// What a worker reads about its device: the properties, the installed user apps, their
// icons (cached as PNG files on the PC) and the marker-folder probe.
#pragma once

#include "DeviceConnection.h"

#include "device/DeviceTypes.h"

#include <atomic>
#include <string>

// Global domain plus battery and disk figures, through a lockdown client of its own. True
// when the global domain was read.
bool ReadDeviceProperties(idevice_t device, DeviceProperties& properties);

// The browse options the listing sends: user apps, with just the attributes it reads. The
// caller frees them with instproxy_client_options_free.
plist_t NewInstalledAppsQuery();

// The user apps in the installation proxy's order. Needs an open installer.
bool ListInstalledApps(instproxy_client_t installer, InstalledAppList& apps);

// Sets hasMarkerFolder of each app ("/Documents/1000ru1" in its container). Needs an open
// lockdown client.
void ProbeMarkerFolders(DeviceConnection& connection, InstalledAppList& apps,
                        const std::atomic<bool>& stopRequested);

// Makes sure each app has its icon at deviceFolder + bundleId + ".png" (fetched once, then
// reused) and sets iconPath. Needs an open lockdown client.
void FetchAppIcons(DeviceConnection& connection, const std::string& deviceFolder,
                   InstalledAppList& apps, const std::atomic<bool>& stopRequested);
