/*
 * Reads the store's JSON data file into a StoreDescription. Each entry of "apps" becomes a
 * CatalogApp with defaults filled in for absent members and its package settings checked, and each
 * entry of "faults" becomes a FaultRule. An invalid app or fault, or an id used twice, fails the
 * whole parse and leaves the reason in `error`. Lookups scan the apps in file order and return the
 * first match.
 */
#include "StoreDescription.h"

#include <fstream>
#include <sstream>

#include "Json.h"

namespace quillo::storesim {

namespace {

constexpr uint64_t kKiB = 1024;
// Package and second-part sizes above 4 GiB are rejected.
constexpr uint64_t kMaxPackageBytes = 4096 * kKiB * kKiB;

// "com.quillo.demo.notes" -> "Notes"
std::string ExecutableFor(const std::string& bundleId) {
    // For an id without a dot, rfind gives npos and npos + 1 wraps to 0, so the whole id is used.
    // An id ending in a dot leaves an empty name, which becomes "App". Only an ASCII lower-case
    // first letter is capitalised.
    std::string name = bundleId.substr(bundleId.rfind('.') + 1);
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') {
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
    }
    return name.empty() ? "App" : name;
}

bool ReadPackage(const json_value& object, PackageSpec* package, std::string* error) {
    package->parts = static_cast<int>(JsonInteger(object, "parts").value_or(1));
    // sizeMiB takes precedence over sizeKiB when both are given; absent sizes keep the PackageSpec
    // defaults.
    if (auto mib = JsonInteger(object, "sizeMiB")) {
        package->bytes = static_cast<uint64_t>(*mib) * kKiB * kKiB;
    } else if (auto kib = JsonInteger(object, "sizeKiB")) {
        package->bytes = static_cast<uint64_t>(*kib) * kKiB;
    }
    if (auto kib = JsonInteger(object, "diffKiB")) {
        package->diffBytes = static_cast<uint64_t>(*kib) * kKiB;
    }
    package->xmlInfoPlist = JsonString(object, "infoPlist").value_or("binary") == "xml";
    // The limits apply after the multiplication: sizeMiB 4096 gives exactly 4 GiB and passes,
    // while 4097 fails.
    if (package->parts < 1 || package->parts > 2 || package->bytes > kMaxPackageBytes ||
        package->diffBytes > kMaxPackageBytes) {
        *error = "package parts must be 1 or 2 and sizes at most 4 GiB";
        return false;
    }
    return true;
}

std::optional<CatalogApp> ReadApp(const json_value& object, std::string* error) {
    CatalogApp app;
    // An absent id reads as 0, which is rejected together with an empty or unsafe bundle id.
    app.id = JsonInteger(object, "id").value_or(0);
    app.bundleId = JsonString(object, "bundleId").value_or("");
    if (app.id == 0 || !IsSafeBundleId(app.bundleId)) {
        *error = "an app needs an \"id\" other than 0 and a \"bundleId\" of letters, digits, . - _";
        return std::nullopt;
    }
    app.simpleName = JsonString(object, "simpleName").value_or(app.bundleId);
    app.version = JsonString(object, "version").value_or("1.0");
    app.osVersion = JsonString(object, "osVersion").value_or("8.0");
    app.appleCode = JsonString(object, "appleCode").value_or("");
    app.safeCode = JsonString(object, "safeCode").value_or("");
    app.loseSafeCode = JsonString(object, "loseSafeCode").value_or("");
    app.type = JsonInteger(object, "type");
    app.executable = JsonString(object, "executable").value_or(ExecutableFor(app.bundleId));
    app.signingId = JsonString(object, "signingId").value_or("NEWTEAM002." + app.bundleId);
    // Default cookie for id 1001: 1001 * 7919 = 7926919, and % 100000 leaves 26919, giving
    // "dsid=1001; hk=26919".
    app.head = JsonString(object, "head")
                   .value_or("dsid=" + std::to_string(app.id) +
                             "; hk=" + std::to_string(app.id * 7919 % 100000));
    // The check runs after defaults are applied, so a derived executable name is checked too.
    if (!IsSafeBundleId(app.version) || !IsSafeBundleId(app.executable)) {
        *error = "version and executable of " + app.bundleId + " must be file-name safe";
        return std::nullopt;
    }
    // An absent "package" member keeps the PackageSpec defaults.
    if (const json_value* package = JsonMember(object, "package");
        package != nullptr && !ReadPackage(*package, &app.package, error)) {
        return std::nullopt;
    }
    return app;
}

}  // namespace

bool IsSafeBundleId(const std::string& bundleId) {
    // ".." is refused anywhere in the name, while single dots are allowed; names longer than 200
    // characters are refused too.
    if (bundleId.empty() || bundleId.size() > 200 || bundleId.find("..") != std::string::npos) {
        return false;
    }
    for (char c : bundleId) {
        bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '_';
        if (!safe) {
            return false;
        }
    }
    return true;
}

std::optional<StoreDescription> StoreDescription::Parse(const std::string& text,
                                                        std::string* error) {
    std::optional<JsonDocument> document = JsonDocument::Parse(text, error);
    if (!document) {
        return std::nullopt;
    }
    auto apps = JsonArrayMember(document->Root(), "apps");
    if (!apps) {
        *error = "the data file needs an \"apps\" array";
        return std::nullopt;
    }
    StoreDescription description;
    // Duplicate ids are checked against the apps already added, so the second occurrence of an id
    // ends the parse.
    for (const json_value* item : *apps) {
        std::optional<CatalogApp> app = ReadApp(*item, error);
        if (!app) {
            return std::nullopt;
        }
        if (description.FindById(app->id) != nullptr) {
            *error = "app id " + std::to_string(app->id) + " appears twice";
            return std::nullopt;
        }
        description.apps.push_back(std::move(*app));
    }
    for (const json_value* item :
         JsonArrayMember(document->Root(), "faults").value_or(std::vector<const json_value*>{})) {
        std::optional<FaultRule> fault = FaultRule::FromJson(*item, error);
        if (!fault) {
            return std::nullopt;
        }
        description.faults.push_back(std::move(*fault));
    }
    return description;
}

std::optional<StoreDescription> StoreDescription::Load(const std::string& path,
                                                       std::string* error) {
    // Binary mode hands the file's bytes to the parser unchanged.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return Parse(text.str(), error);
}

const CatalogApp* StoreDescription::FindById(int64_t id) const {
    // Linear scan in file order; the first app with the id is returned.
    for (const CatalogApp& app : apps) {
        if (app.id == id) {
            return &app;
        }
    }
    return nullptr;
}

const CatalogApp* StoreDescription::FindByBundleId(const std::string& bundleId) const {
    for (const CatalogApp& app : apps) {
        if (app.bundleId == bundleId) {
            return &app;
        }
    }
    return nullptr;
}

}  // namespace quillo::storesim
