// Removing an app and installing an IPA through the installation proxy. Both requests are
// asynchronous: InstallStatusHandler reports their progress and ends the worker's wait.
#pragma once

#include "DeviceConnection.h"
#include "InstallTracker.h"

#include "device/DeviceCommand.h"
#include "device/DeviceTypes.h"

#include <string>

// Requests the uninstall; when the request itself fails the tracker is finished at once.
void UninstallApp(instproxy_client_t installer, const std::string& bundleId,
                  InstallTracker& tracker);

// Uploads the package to "PublicStaging" and requests its install. True when the install
// was requested; false (traced) when anything before that failed. The upload sets
// bytes.total to the package's size and advances bytes.done.
bool InstallPackage(DeviceConnection& connection, const std::string& packagePath,
                    InstallTracker& tracker, StepBytes& bytes);

// Status callback of install and uninstall requests; `user` is the InstallTracker.
void InstallStatusHandler(plist_t command, plist_t status, void* user);

enum class AppPresence { Installed, Missing, Busy, Unknown };

// Asks the installation proxy about one app. Installed fills `app` (bundle id, names and
// version) when given. Busy while an asynchronous operation of this installer still
// receives its status stream (the proxy takes no new request then); Unknown when the
// lookup failed.
AppPresence LookUpApp(instproxy_client_t installer, const std::string& bundleId,
                      InstalledApp* app = nullptr);
