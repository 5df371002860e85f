// Reading one app entry of an installation-proxy listing into an InstalledApp.
#pragma once

#include "device/DeviceTypes.h"

#include <plist/plist.h>

#include <optional>
#include <string>

// The version shown for an app: a short version with a '.' wins; otherwise the bundle
// version; otherwise the short version; otherwise empty.
std::string ChooseAppVersion(const std::optional<std::string>& shortVersion,
                             const std::optional<std::string>& bundleVersion);

// Fills `app` from a listing entry (iconPath and hasMarkerFolder are left alone). False
// when the entry has no "CFBundleIdentifier". `bundleVersion` receives "CFBundleVersion".
bool ReadInstalledApp(plist_t entry, InstalledApp& app, std::optional<std::string>& bundleVersion);
