#include "catalogue/CatalogueRequest.h"

void AppendCatalogueEntry(std::string* entries, const std::string& bundleId, bool hasMarkerFolder) {
    if (!entries->empty()) {
        *entries += ",";
    }
    *entries += "{\"bid\":\"" + bundleId + "\",\"state\":" + (hasMarkerFolder ? "1" : "0") + "}";
}

std::string BuildCatalogueRequestBody(const std::string& entries) {
    return "bids={\"dateArray\":[" + entries + "]}";
}
