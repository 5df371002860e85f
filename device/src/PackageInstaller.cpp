/*
 * Installs and uninstalls apps through the installation proxy, and looks them up. InstallPackage
 * uploads the IPA over AFC into "PublicStaging" and puts the archive's sinf and iTunes metadata
 * into the install options. It then requests the install, and InstallResources releases whatever
 * it opened on every return. InstallStatusHandler answers the requests on the proxy's status
 * thread: it reports progress through the tracker's StepReporter and finishes the InstallTracker
 * that the worker waits on. LookUpApp is a synchronous query that tells a busy proxy apart from a
 * missing app.
 */
#include "PackageInstaller.h"

#include "AfcChunk.h"

#include "device/AppRecord.h"
#include "device/IpaArchive.h"
#include "device/PropertyText.h"

#include "common/Trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr char kStagingFolder[] = "PublicStaging";

// Lives in a status thread's thread-local storage; its destructor runs as the thread ends.
struct StatusThreadExitNotice {
    InstallTracker* tracker = nullptr;
    // The tracker stays null until the handler binds it on the thread's first message. Marking the
    // status thread ended here also wakes WaitForEnd.
    ~StatusThreadExitNotice() {
        if (tracker != nullptr) {
            tracker->NoteStatusThreadEnded();
        }
    }
};

// Releases what an install attempt opened, whichever step it stopped at.
struct InstallResources {
    afc_client_t afc = nullptr;
    zip_t* archive = nullptr;
    plist_t options = nullptr;
    int packageFd = -1;

    ~InstallResources() {
        if (packageFd >= 0) {
            close(packageFd);
        }
        if (options != nullptr) {
            instproxy_client_options_free(options);
        }
        if (archive != nullptr) {
            // zip_unchange_all drops any pending change, so zip_close on this archive (opened for
            // writing) leaves the package file as it was.
            zip_unchange_all(archive);
            zip_close(archive);
        }
        if (afc != nullptr) {
            afc_client_free(afc);
        }
    }
};

// "/tmp/x/Foo.ipa" gives "Foo.ipa"; a path without '/' is returned whole.
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Adds a data value to the install options (which keep a copy of it).
void AddDataOption(plist_t options, const char* key, const std::vector<char>& bytes) {
    plist_t value = plist_new_data(bytes.data(), bytes.size());
    instproxy_client_options_add(options, key, value, nullptr);
    plist_free(value);
}

// Reads the sinf and the iTunes metadata from the archive into the install options.
bool AddArchiveOptions(zip_t* archive, plist_t options) {
    std::vector<char> metadata;
    // The metadata sits at the archive root and is optional; when it is missing, the option is
    // simply left out.
    const bool haveMetadata = ReadZipEntry(archive, "iTunesMetadata.plist", metadata) == 0;

    const std::string appFolder = FindAppDirectory(archive);
    if (appFolder.empty()) {
        DebugTrace("Unable to locate app directory in archive!\n");
        return false;
    }
    // This is only traced: the app folder was already found through an entry under it, so a folder
    // without an entry of its own does not stop the install.
    if (zip_name_locate(archive, appFolder.c_str(), 0) < 0) {
        DebugTrace("Unable to locate app directory in archive!\n");
    }
    std::vector<char> infoPlist;
    if (ReadZipEntry(archive, (appFolder + "Info.plist").c_str(), infoPlist) != 0) {
        return false;
    }
    const std::string executable = ReadBundleExecutable(infoPlist);
    if (executable.empty()) {
        return false;
    }
    // For the executable "Foo" this is "Payload/Foo.app/SC_Info/Foo.sinf". A package without it is
    // installed without the ApplicationSINF option.
    const std::string sinfPath = "Payload/" + executable + ".app/SC_Info/" + executable + ".sinf";
    std::vector<char> sinf;
    if (ReadZipEntry(archive, sinfPath.c_str(), sinf) == 0) {
        AddDataOption(options, "ApplicationSINF", sinf);
    }
    if (haveMetadata) {
        AddDataOption(options, "iTunesMetadata", metadata);
    }
    return true;
}

// Writes the whole package to the open device file in chunks.
bool UploadPackage(afc_client_t afc, int packageFd, uint64_t handle, StepBytes& bytes) {
    std::vector<char> chunk(kAfcChunkBytes);
    for (;;) {
        const ssize_t read = ::read(packageFd, chunk.data(), chunk.size());
        // A read interrupted by a signal is retried. End of file (0) means the whole package has
        // been sent.
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            DebugTrace("fopen: read: %s\n", strerror(errno));
            return false;
        }
        if (read == 0) {
            return true;
        }
        uint32_t written = 0;
        // A failed write is only traced here; the written count below decides whether the upload
        // goes on.
        if (afc_file_write(afc, handle, chunk.data(), static_cast<uint32_t>(read), &written) !=
            AFC_E_SUCCESS) {
            DebugTrace("AFC Write error!\n");
        }
        if (written < static_cast<uint32_t>(read)) {
            DebugTrace("Error: wrote only %d of %zu\n", static_cast<int>(written),
                       static_cast<size_t>(read));
            return false;
        }
        // Advances the progress count by the bytes the device accepted.
        bytes.Add(written);
    }
}

}  // namespace

void UninstallApp(instproxy_client_t installer, const std::string& bundleId,
                  InstallTracker& tracker) {
    // When the request is refused, the failure is reported before Finish. The report therefore
    // reaches the application before the waiting worker moves on.
    if (instproxy_uninstall(installer, bundleId.c_str(), nullptr, InstallStatusHandler, &tracker) !=
        INSTPROXY_E_SUCCESS) {
        tracker.Reporter().Report(StepUninstall, StateFailed, 0);
        tracker.Finish(StateFailed);
    }
}

bool InstallPackage(DeviceConnection& connection, const std::string& packagePath,
                    InstallTracker& tracker, StepBytes& bytes) {
    struct stat info {};
    // This first stat only checks that the package exists before the AFC service is started.
    if (::stat(packagePath.c_str(), &info) != 0) {
        return false;
    }
    InstallResources res;
    if (!connection.StartService("com.apple.afc")) {
        DebugTrace("Could not start com.apple.afc!\n");
        return false;
    }
    if (afc_client_new(connection.Device(), connection.Service(), &res.afc) != AFC_E_SUCCESS) {
        res.afc = nullptr;
        DebugTrace("Could not connect to AFC!\n");
        return false;
    }
    // Stat again after connecting; this size becomes bytes.total below.
    if (::stat(packagePath.c_str(), &info) != 0) {
        DebugTrace("ERROR: stat: %s: %s\n", packagePath.c_str(), strerror(errno));
        return false;
    }
    int zipError = 0;
    // Opened with flags 0, not read-only; InstallResources undoes any change before closing.
    res.archive = zip_open(packagePath.c_str(), 0, &zipError);
    if (res.archive == nullptr) {
        DebugTrace("ERROR: zip_open: %s: %d\n", packagePath.c_str(), zipError);
        return false;
    }
    res.options = instproxy_client_options_new();
    if (!AddArchiveOptions(res.archive, res.options)) {
        return false;
    }
    res.packageFd = ::open(packagePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (res.packageFd < 0) {
        DebugTrace("fopen: %s: %s\n", packagePath.c_str(), strerror(errno));
        return false;
    }
    const std::string devicePath = std::string(kStagingFolder) + "/" + FileNameOf(packagePath);
    DebugTrace("Copying '%s' --> '%s'\n", packagePath.c_str(), devicePath.c_str());

    char** stagingInfo = nullptr;
    // The staging folder is created only when it cannot be queried. A failure to create it is only
    // a warning; the file open below decides.
    if (afc_get_file_info(res.afc, kStagingFolder, &stagingInfo) != AFC_E_SUCCESS &&
        afc_make_directory(res.afc, kStagingFolder) != AFC_E_SUCCESS) {
        DebugTrace("WARNING: Could not create directory '%s' on device!\n", kStagingFolder);
    }
    if (stagingInfo != nullptr) {
        afc_dictionary_free(stagingInfo);
    }
    uint64_t handle = 0;
    // A zero handle counts as a failure, just like an error code.
    if (afc_file_open(res.afc, devicePath.c_str(), AFC_FOPEN_WRONLY, &handle) != AFC_E_SUCCESS ||
        handle == 0) {
        DebugTrace("afc_file_open on '%s' failed!\n", devicePath.c_str());
        return false;
    }
    bytes.total.store(static_cast<uint64_t>(info.st_size));
    const bool uploaded = UploadPackage(res.afc, res.packageFd, handle, bytes);
    // The file is closed even after a failed upload, before either result is judged.
    const bool closed = afc_file_close(res.afc, handle) == AFC_E_SUCCESS;
    if (!uploaded || !closed) {
        return false;
    }
    DebugTrace("done.\n");

    DebugTrace("Installing '%s'\n", devicePath.c_str());
    // True only means the install was requested. Its outcome arrives through InstallStatusHandler
    // and the tracker.
    return instproxy_install(connection.Installer(), devicePath.c_str(), res.options,
                             InstallStatusHandler, &tracker) == INSTPROXY_E_SUCCESS;
}

void InstallStatusHandler(plist_t command, plist_t status, void* user) {
    // Status text of the previous message of this stream (one status thread per request).
    thread_local std::string lastStatus;
    // Tells the tracker when the status thread has ended. The library lets that thread end
    // by itself and then no longer joins it, so this is how the worker learns that the thread
    // is gone before it frees the installer.
    thread_local StatusThreadExitNotice exitNotice;
    auto& tracker = *static_cast<InstallTracker*>(user);
    // Only the first message on a thread finds the notice unbound; it binds it and marks the
    // status thread running.
    if (exitNotice.tracker == nullptr) {
        exitNotice.tracker = &tracker;
        tracker.NoteStatusThreadStarted();
    }
    tracker.NoteStatus();
    char* name = nullptr;
    if (command != nullptr) {
        instproxy_command_get_name(command, &name);
    }
    const std::string operation = name != nullptr ? name : "";
    free(name);
    // Any operation other than "Install" is reported as the uninstall step.
    const RepairStep step = operation == "Install" ? StepInstall : StepUninstall;
    // Without a status or an operation name, the step fails and the tracker finishes at once.
    if (status == nullptr || operation.empty()) {
        tracker.Reporter().Report(step, StateFailed, 0);
        tracker.Finish(StateFailed);
        DebugTrace("%s: called with invalid data!\n", "status_cb");
        return;
    }
    plist_t percentNode = plist_dict_get_item(status, "PercentComplete");
    uint64_t percentValue = 0;
    // A missing or non-integer PercentComplete leaves the percent at 0 and clears percentNode, so
    // this message sends no running report.
    if (percentNode != nullptr && plist_get_node_type(percentNode) == PLIST_UINT) {
        plist_get_uint_val(percentNode, &percentValue);
    } else {
        percentNode = nullptr;
    }
    // The percent is clamped to 0..100, so a reported 120 becomes 100.
    const int percent = static_cast<int>(percentValue > 100 ? 100 : percentValue);
    const std::optional<std::string> statusText = DictString(status, "Status");
    const std::optional<std::string> error = DictString(status, "Error");
    const std::string statusName = statusText.value_or("");

    // Every report of this message goes out before stepDone lets the worker move on, so
    // the application sees the reports in order.
    const bool complete = statusName == "Complete";
    if (complete) {
        tracker.Reporter().Report(step, StateSucceeded, percent);
    }
    if (!error) {
        // Progress lines end in '\r' and overwrite each other, so a new status name starts a fresh
        // line.
        if (statusName != lastStatus) {
            DebugTrace("\n");
        }
        if (percentNode != nullptr) {
            tracker.Reporter().Report(step, StateRunning, percent);
            DebugTrace("%s - %s (%d%%)\r", operation.c_str(), statusName.c_str(), percent);
        } else {
            DebugTrace("%s - %s\n", operation.c_str(), statusName.c_str());
        }
    } else {
        DebugTrace("%s - Error occured: %s\n", operation.c_str(), error->c_str());
        tracker.Reporter().Report(step, StateFailed, percent);
    }
    if (error) {
        const std::optional<std::string> description = DictString(status, "ErrorDescription");
        // The text becomes "<error>: <description>", or the error name alone when there is no
        // description. It is set before Finish, so the woken worker reads it.
        tracker.SetErrorText(description ? *error + ": " + *description : *error);
        tracker.Finish(StateFailed);
    } else if (complete) {
        tracker.Finish(StateSucceeded);
    }
    // Kept for the next message on this same thread.
    lastStatus = statusName;
}

AppPresence LookUpApp(instproxy_client_t installer, const std::string& bundleId,
                      InstalledApp* app) {
    plist_t options = instproxy_client_options_new();
    // Any application type is searched, and only the bundle id, names and versions are returned.
    instproxy_client_options_add(options, "ApplicationType", "Any", nullptr);
    instproxy_client_options_set_return_attributes(options, "CFBundleIdentifier", "CFBundleName",
                                                   "CFBundleDisplayName", "CFBundleVersion",
                                                   "CFBundleShortVersionString", nullptr);
    const char* bundleIds[] = {bundleId.c_str(), nullptr};
    plist_t found = nullptr;
    const instproxy_error_t result = instproxy_lookup(installer, bundleIds, options, &found);
    instproxy_client_options_free(options);
    // OP_IN_PROGRESS maps to Busy; `found` is freed on every path.
    if (result == INSTPROXY_E_OP_IN_PROGRESS) {
        plist_free(found);
        return AppPresence::Busy;
    }
    if (result != INSTPROXY_E_SUCCESS || found == nullptr ||
        plist_get_node_type(found) != PLIST_DICT) {
        DebugTrace("looking up '%s' failed: %d\n", bundleId.c_str(), result);
        plist_free(found);
        return AppPresence::Unknown;
    }
    plist_t entry = plist_dict_get_item(found, bundleId.c_str());
    InstalledApp record;
    std::optional<std::string> bundleVersion;
    // Installed only when a record reads and its bundle id equals the one asked for; any other
    // successful lookup gives Missing. `app` is written only for Installed.
    const bool installed =
        ReadInstalledApp(entry, record, bundleVersion) && record.bundleId == bundleId;
    if (installed && app != nullptr) {
        *app = std::move(record);
    }
    plist_free(found);
    return installed ? AppPresence::Installed : AppPresence::Missing;
}
