// The body of the app-status request: one JSON-like entry per installed app, in the order of
// the device's app list, sent as the form field "bids" (as is, not URL-encoded).
#pragma once

#include <cstddef>
#include <string>

// Longest bundle id asked about; real ones are far shorter, and one huge id from a device must
// not get the whole request refused.
inline constexpr size_t kMaxRequestBundleIdBytes = 255;

// Appends the entry {"bid":"<bundleId>","state":<0|1>} of one app to the comma-separated
// `entries`, the bundle id escaped as a JSON string; `hasMarkerFolder` is whether the app's
// data holds "/Documents/1000ru1". An empty id or one over kMaxRequestBundleIdBytes is skipped
// with a trace: false.
bool AppendCatalogueEntry(std::string* entries, const std::string& bundleId, bool hasMarkerFolder);

// bids={"dateArray":[<entries>]}
std::string BuildCatalogueRequestBody(const std::string& entries);
