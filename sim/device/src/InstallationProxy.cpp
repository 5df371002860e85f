/*
 * Answers installation-proxy requests on one connection until a read breaks or a handler returns
 * false. Browse and Lookup read the device store and present each record, optionally reduced to
 * requested attributes. Install validates a package staged in the media area and stores it, and
 * Uninstall removes a record. Both write status dictionaries with rising percentages and end with
 * Complete or an Error dictionary. Faults taken from the device's FaultPlan can drop the
 * connection, replace the outcome with an error, or stall before Complete.
 */
#include "InstallationProxy.h"

#include "DeviceStore.h"
#include "IpaReader.h"
#include "SandboxPath.h"
#include "VirtualDevice.h"

#include <algorithm>
#include <filesystem>

namespace quillo::devicesim {

namespace {

// A negative percent omits PercentComplete; Browse, Lookup and Complete messages pass -1.
Plist statusMessage(const char* status, int percent) {
    Plist message = Plist::dict();
    message.set("Status", status);
    if (percent >= 0)
        message.set("PercentComplete", percent);
    return message;
}

// ErrorDetail codes a phone sends with its refusals.
constexpr std::uint64_t kUnknownErrorDetail = 0xe8008001;
constexpr std::uint64_t kNoProvisioningProfileDetail = 0xe8008015;
constexpr std::uint64_t kMismatchedIdentifierDetail = 0xe8000071;

// Every refusal carries a description and a numeric ErrorDetail; callers that give none get
// kUnknownErrorDetail.
Plist errorMessage(const std::string& error, const std::string& description,
                   std::uint64_t detail = kUnknownErrorDetail) {
    Plist message = Plist::dict();
    message.set("Error", error).set("ErrorDescription", description).set("ErrorDetail", detail);
    return message;
}

// The refusal of a package signed without an application-identifier entitlement.
Plist unverifiedMessage(const Plist& infoPlist) {
    // The bundle name comes from CFBundleExecutable, falling back to App, so executable Demo
    // appears as .../Payload/Demo.app in the description.
    const std::string app = infoPlist.string("CFBundleExecutable").value_or("App") + ".app";
    return errorMessage("ApplicationVerificationFailed",
                        "Failed to verify code signature of /private/var/installd/Library/Caches/"
                        "com.apple.mobile.installd.staging/extracted/Payload/" +
                            app +
                            " : 0xe8008015 (A valid provisioning profile for this executable "
                            "was not found.)",
                        kNoProvisioningProfileDetail);
}

// The refusal of an upgrade signed for another application identifier than the app it
// would replace; the installed app and its data stay as they are.
Plist mismatchMessage(const std::string& upgrade, const std::string& installed) {
    // Both identifiers are quoted in the description, the upgrade's first.
    return errorMessage("MismatchedApplicationIdentifierEntitlement",
                        "Upgrade's application-identifier entitlement string (" + upgrade +
                            ") does not match installed application's application-identifier "
                            "string (" +
                            installed + "); rejecting upgrade.",
                        kMismatchedIdentifierDetail);
}

// Sums the sizes of regular files under the folder, skipping symlinks so a link to a file is not
// counted. A missing folder gives 0, and an iteration error ends the walk with the partial total.
std::uint64_t treeSize(const std::filesystem::path& folder) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && !it->is_symlink(ec))
            total += it->file_size(ec);
    }
    return total;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// Install and Upgrade share one path. An unknown command gets an error answer, but the loop
// continues as long as that write succeeds.
void InstallationProxy::serve(ServiceStream& stream) {
    for (;;) {
        const Plist request = stream.readPlist();
        if (!stream.ok())
            return;
        const std::string command = request.string("Command").value_or("");
        const Plist options = request.child("ClientOptions");
        bool keepOpen = true;
        if (command == "Browse")
            keepOpen = browse(stream, options);
        else if (command == "Lookup")
            keepOpen = lookup(stream, options);
        else if (command == "Install" || command == "Upgrade")
            keepOpen = install(stream, request);
        else if (command == "Uninstall")
            keepOpen = uninstall(stream, request);
        else
            keepOpen = stream.writePlist(
                errorMessage("UnknownCommand", "Unknown command '" + command + "'"));
        if (!keepOpen)
            return;
    }
}

// The internal order key is removed before anything is returned. DynamicDiskUsage walks the
// container, so it is computed only when no attributes are requested or it is among them. With
// ReturnAttributes ["CFBundleIdentifier", "Path"], the answer holds just those two keys.
Plist InstallationProxy::present(const Plist& record, const Plist& options) const {
    const std::string bundleId = record.string("CFBundleIdentifier").value_or("");
    Plist full = record;
    full.remove(DeviceStore::kOrderKey);
    const std::vector<std::string> wanted = options.child("ReturnAttributes").strings();
    if (wanted.empty() || contains(wanted, "DynamicDiskUsage"))
        full.set("DynamicDiskUsage", treeSize(device_.store().containerPath(bundleId)));
    if (wanted.empty())
        return full;
    Plist reduced = Plist::dict();
    for (const auto& key : wanted)
        reduced.set(key.c_str(), full.child(key.c_str()));
    return reduced;
}

// "Any" matches every record, while a record without ApplicationType never matches a specific
// type. Matches go out in pages of kBrowsePageSize, each with Total, CurrentIndex and
// CurrentAmount. With 25 matches and a page size of 10, pages start at 0, 10 and 20 and hold 10,
// 10 and 5. With no matches, only Complete is sent.
bool InstallationProxy::browse(ServiceStream& stream, const Plist& options) const {
    const std::string type = options.string("ApplicationType").value_or("Any");
    const std::vector<std::string> bundleIds = options.child("BundleIDs").strings();
    std::vector<Plist> matching;
    for (auto& record : device_.store().apps()) {
        const std::string bundleId = record.string("CFBundleIdentifier").value_or("");
        if ((type == "Any" || record.string("ApplicationType") == type) &&
            (bundleIds.empty() || contains(bundleIds, bundleId)))
            matching.push_back(std::move(record));
    }
    for (std::size_t first = 0; first < matching.size(); first += kBrowsePageSize) {
        const std::size_t count = std::min(kBrowsePageSize, matching.size() - first);
        Plist page = Plist::array();
        for (std::size_t i = first; i < first + count; ++i)
            page.append(present(matching[i], options));
        Plist message = statusMessage("BrowsingApplications", -1);
        message.set("Total", std::uint64_t{matching.size()})
            .set("CurrentIndex", std::uint64_t{first})
            .set("CurrentAmount", std::uint64_t{count})
            .set("CurrentList", std::move(page));
        if (!stream.writePlist(message))
            return false;
    }
    return stream.writePlist(statusMessage("Complete", -1));
}

// The result is keyed by bundle id, and requested ids that are not installed are simply absent.
bool InstallationProxy::lookup(ServiceStream& stream, const Plist& options) const {
    const std::vector<std::string> bundleIds = options.child("BundleIDs").strings();
    Plist result = Plist::dict();
    for (const auto& record : device_.store().apps()) {
        const std::string bundleId = record.string("CFBundleIdentifier").value_or("");
        if (bundleIds.empty() || contains(bundleIds, bundleId))
            result.set(bundleId.c_str(), present(record, options));
    }
    Plist message = statusMessage("Complete", -1);
    message.set("LookupResult", std::move(result));
    return stream.writePlist(message);
}

// Steps run in order: first status, drop fault, package lookup and read, progress to 40, and the
// bundle id check. Then come the injected error, the entitlement and upgrade checks, storing,
// package removal, later progress and Complete.
bool InstallationProxy::install(ServiceStream& stream, const Plist& request) {
    FaultPlan& faults = device_.faults();
    if (!stream.writePlist(statusMessage("CreatingStagingDirectory", 5)))
        return false;
    // A dropped install closes after the first status, before the package is touched, so nothing
    // changes.
    if (faults.take(Fault::DropInstall))
        return false;
    const auto packagePath = request.string("PackagePath");
    // The path is resolved inside the media folder. A path that does not resolve there, or is not
    // a regular file, gives PackageExtractionFailed.
    const auto package =
        packagePath ? SandboxPath(device_.store().mediaPath()).resolve(*packagePath) : std::nullopt;
    if (!package || !std::filesystem::is_regular_file(*package))
        return stream.writePlist(
            errorMessage("PackageExtractionFailed", "The package could not be found"));
    IpaReader::Failure failure;
    // The package is read up front, but a read failure is reported only after the progress
    // messages up to 40, matching the sequence a successful install shows.
    const auto contents = IpaReader::read(*package, failure);
    for (const auto& [status, percent] :
         {std::pair{"ExtractingPackage", 15}, std::pair{"InspectingPackage", 20},
          std::pair{"TakingInstallLock", 20}, std::pair{"PreflightingApplication", 30},
          std::pair{"VerifyingApplication", 40}})
        if (!stream.writePlist(statusMessage(status, percent)))
            return false;
    if (!contents)
        return stream.writePlist(errorMessage(failure.error, failure.description));
    Plist attributes = contents->infoPlist;
    const std::string bundleId = attributes.string("CFBundleIdentifier").value_or("");
    if (!isValidBundleId(bundleId))
        return stream.writePlist(
            errorMessage("PackageInspectionFailed", "Info.plist has no valid CFBundleIdentifier"));
    // InstallError is consumed only once the bundle id is valid. An empty argument falls back to
    // ApplicationVerificationFailed.
    if (const auto error = faults.take(Fault::InstallError))
        return stream.writePlist(errorMessage(
            error->empty() ? "ApplicationVerificationFailed" : *error, "Injected install failure"));
    // A missing or empty application-identifier is refused as unverified.
    const auto identifier = contents->entitlements.string("application-identifier");
    if (!identifier || identifier->empty())
        return stream.writePlist(unverifiedMessage(attributes));
    // The comparison runs only when the installed record has an identifier of its own; a record
    // without one accepts any upgrade.
    if (const auto installed = device_.store().app(bundleId)) {
        const auto installedIdentifier =
            installed->child("Entitlements").string("application-identifier");
        if (installedIdentifier && *installedIdentifier != *identifier)
            return stream.writePlist(mismatchMessage(*identifier, *installedIdentifier));
    }
    if (!stream.writePlist(statusMessage("CreatingContainer", 50)) ||
        !stream.writePlist(statusMessage("InstallingApplication", 60)))
        return false;
    attributes.set("ApplicationType", "User");
    attributes.set("StaticDiskUsage", contents->unpackedSize);
    // For bundle com.x.demo with executable Demo, Path is
    // /private/var/containers/Bundle/Application/com.x.demo/Demo.app.
    attributes.set("Path", "/private/var/containers/Bundle/Application/" + bundleId + "/" +
                               attributes.string("CFBundleExecutable").value_or("App") + ".app");
    attributes.set("Entitlements", contents->entitlements);
    if (!device_.store().installApp(std::move(attributes), contents->icon))
        return stream.writePlist(errorMessage("APIInternalError", "The app could not be stored"));
    std::error_code ec;
    // The staged package is deleted only after a successful store, and a failure to delete is
    // ignored. A failed store leaves it in place.
    std::filesystem::remove(*package, ec);
    for (const auto& [status, percent] :
         {std::pair{"PostflightingApplication", 70}, std::pair{"SandboxingApplication", 80},
          std::pair{"GeneratingApplicationMap", 90}})
        if (!stream.writePlist(statusMessage(status, percent)))
            return false;
    // StatusStops fires after the app is stored, so the install takes effect even though Complete
    // never arrives.
    if (faults.take(Fault::StatusStops))
        return stall(stream);
    return stream.writePlist(statusMessage("Complete", -1));
}

bool InstallationProxy::uninstall(ServiceStream& stream, const Plist& request) {
    FaultPlan& faults = device_.faults();
    const std::string bundleId = request.string("ApplicationIdentifier").value_or("");
    // Once asked, a phone removes the app whether or not its client stays to hear the end.
    const bool listened = stream.writePlist(statusMessage("RemovingApplication", 50));
    // An armed DropUninstall closes before removeApp runs, so the app stays installed.
    if (faults.take(Fault::DropUninstall))
        return false;
    // The error is written only if the host was still reading; otherwise the handler just returns
    // false.
    if (const auto error = faults.take(Fault::UninstallError))
        return listened &&
               stream.writePlist(errorMessage(error->empty() ? "UninstallProhibited" : *error,
                                              "Injected uninstall failure"));
    if (!device_.store().removeApp(bundleId))
        return listened &&
               stream.writePlist(errorMessage("APIInternalError", "No app with the identifier '" +
                                                                      bundleId + "' is installed"));
    // If the first status could not be written, the app has already been removed, but nothing more
    // is sent.
    if (!listened || !stream.writePlist(statusMessage("GeneratingApplicationMap", 90)))
        return false;
    if (faults.take(Fault::StatusStops))
        return stall(stream);
    return stream.writePlist(statusMessage("Complete", -1));
}

// Reads and drops host messages until the stream breaks, so the status stream stops without
// Complete. It always returns false, which ends serve.
bool InstallationProxy::stall(ServiceStream& stream) {
    while (stream.ok())
        stream.readPlist();
    return false;
}

}  // namespace quillo::devicesim
