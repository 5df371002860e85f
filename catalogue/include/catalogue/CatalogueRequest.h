// The body of the app-status request: one JSON-like entry per installed app, in the order of
// the device's app list, sent as the form field "bids" (as is, not URL-encoded).
#pragma once

#include <string>

// Appends the entry {"bid":"<bundleId>","state":<0|1>} of one app to the comma-separated
// `entries`; `hasMarkerFolder` is whether the app's data holds "/Documents/1000ru1".
void AppendCatalogueEntry(std::string* entries, const std::string& bundleId, bool hasMarkerFolder);

// bids={"dateArray":[<entries>]}
std::string BuildCatalogueRequestBody(const std::string& entries);
