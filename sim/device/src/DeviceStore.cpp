/*
 * Keeps a device's state as files under one folder. apps/ holds each app's record plist and
 * optional icon, and containers/ holds each app's data tree. Beside them are
 * host-pair-record.plist, lockdown.plist with the trusted hosts, and a .seeded marker. initialize
 * creates the folders and, just once, installs the description's apps and pair record. Most reads
 * and writes hold mutex_, and every write goes through writeFileAtomically.
 */
#include "DeviceStore.h"

#include <unistd.h>

#include "SandboxPath.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

namespace quillo::devicesim {

namespace fs = std::filesystem;

namespace {

// Its presence means seeding finished. It is written last, so an interrupted seeding is redone by
// the next initialize.
constexpr const char* kSeededMarker = ".seeded";

// Bytes of a generated seed file: the same path always gives the same content, so tests
// can compare digests across runs.
std::string generatedContent(const std::string& path, std::uint64_t size) {
    // The path's characters seed the generator, so the content depends only on the path and the
    // size.
    std::seed_seq seed(path.begin(), path.end());
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    // Each 64-bit draw fills up to 8 bytes, lowest byte first. Size 10 uses one draw for bytes 0-7
    // and the low two bytes of a second draw for bytes 8-9.
    for (std::uint64_t i = 0; i < size; i += 8) {
        std::uint64_t word = random();
        for (std::uint64_t j = i; j < std::min(size, i + 8); ++j, word >>= 8)
            bytes[j] = static_cast<char>(word & 0xff);
    }
    return bytes;
}

}  // namespace

bool writeFileAtomically(const fs::path& path, const std::string& bytes) {
    // Writes beside the target, e.g. apps/a.plist.tmp, then renames it over the target, so readers
    // see either the old file or the complete new one.
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush())
            return false;
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    return !error;
}

std::optional<std::string> readWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // nullopt only when the file cannot be opened; an empty file gives an empty string, which
    // callers such as the device key loader tell apart.
    if (!in)
        return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

DeviceStore::DeviceStore(fs::path folder) : folder_(std::move(folder)) {}

fs::path DeviceStore::containerPath(const std::string& bundleId) const {
    return folder_ / "containers" / bundleId;
}

fs::path DeviceStore::recordPath(const std::string& bundleId) const {
    return folder_ / "apps" / (bundleId + ".plist");
}

fs::path DeviceStore::iconPath(const std::string& bundleId) const {
    return folder_ / "apps" / (bundleId + ".png");
}

bool DeviceStore::seeded() const {
    return fs::exists(folder_ / kSeededMarker);
}

bool DeviceStore::initialize(const DeviceDescription& description,
                             const std::optional<Plist>& hostPairRecord, std::string& error) {
    std::error_code ec;
    for (const char* sub : {"media", "apps", "containers"})
        fs::create_directories(folder_ / sub, ec);
    if (ec) {
        error = "cannot create " + folder_.string() + ": " + ec.message();
        return false;
    }
    // Folders are ensured on every call, but seeding stops here once the marker exists, so changes
    // made at run time survive restarts.
    if (seeded())
        return true;
    for (const auto& app : description.apps) {
        if (!seedApp(app)) {
            error = "cannot seed " + app.attributes.string("CFBundleIdentifier").value_or("?");
            return false;
        }
    }
    // The pair record is saved as the host's copy and also entered among the trusted hosts.
    if (hostPairRecord && (!saveHostPairRecord(*hostPairRecord) || !trustHost(*hostPairRecord))) {
        error = "cannot write the pair record";
        return false;
    }
    if (!writeFileAtomically(folder_ / kSeededMarker, "")) {
        error = "cannot mark " + folder_.string() + " as seeded";
        return false;
    }
    return true;
}

bool DeviceStore::seedApp(const AppSeed& seed) {
    std::vector<std::uint8_t> icon;
    if (seed.iconFile) {
        const auto bytes = readWholeFile(*seed.iconFile);
        if (!bytes)
            return false;
        icon.assign(bytes->begin(), bytes->end());
    }
    if (!installApp(seed.attributes, icon))
        return false;
    const std::string bundleId = *seed.attributes.string("CFBundleIdentifier");
    return std::all_of(seed.entries.begin(), seed.entries.end(),
                       [&](const SeedEntry& entry) { return seedEntry(bundleId, entry); });
}

bool DeviceStore::seedEntry(const std::string& bundleId, const SeedEntry& entry) const {
    const auto host = SandboxPath(containerPath(bundleId)).resolve(entry.path);
    // Rejects paths that resolve outside the container and paths that normalize to the container
    // root itself.
    if (!host || SandboxPath::normalize(entry.path).empty())
        return false;
    std::error_code ec;
    if (entry.directory) {
        fs::create_directories(*host, ec);
        return !ec;
    }
    fs::create_directories(host->parent_path(), ec);
    if (entry.link) {
        // The link target is written as given; loadApp has already checked that it stays inside
        // the container.
        return !ec && ::symlink(entry.link->c_str(), host->c_str()) == 0;
    }
    // Text given in the description wins; otherwise Size bytes are generated from the path.
    return !ec && writeFileAtomically(
                      *host, entry.text ? *entry.text : generatedContent(entry.path, entry.size));
}

std::vector<Plist> DeviceStore::apps() const {
    std::vector<Plist> result;
    {
        std::lock_guard lock(mutex_);
        std::error_code ec;
        // A missing apps folder sets ec and yields no records. Unreadable or non-dictionary files,
        // and records without a bundle id, are skipped.
        for (const auto& file : fs::directory_iterator(folder_ / "apps", ec)) {
            if (file.path().extension() != ".plist")
                continue;
            const auto bytes = readWholeFile(file.path());
            Plist record = bytes ? Plist::parse(*bytes) : Plist();
            if (record.isDict() && record.string("CFBundleIdentifier"))
                result.push_back(std::move(record));
        }
    }
    // Sorted after the lock is released. The sort is stable, so records with equal order keys keep
    // directory order.
    std::stable_sort(result.begin(), result.end(), [](const Plist& a, const Plist& b) {
        return a.uint(kOrderKey).value_or(0) < b.uint(kOrderKey).value_or(0);
    });
    return result;
}

std::optional<Plist> DeviceStore::app(const std::string& bundleId) const {
    if (!isValidBundleId(bundleId))
        return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto bytes = readWholeFile(recordPath(bundleId));
    Plist record = bytes ? Plist::parse(*bytes) : Plist();
    if (!record.isDict())
        return std::nullopt;
    return record;
}

bool DeviceStore::installApp(Plist attributes, const std::vector<std::uint8_t>& icon) {
    const auto bundleId = attributes.string("CFBundleIdentifier");
    if (!bundleId || !isValidBundleId(*bundleId))
        return false;
    // app() and apps() lock mutex_ themselves, so they run before the lock is taken here;
    // std::mutex is not recursive.
    const auto previous = app(*bundleId);
    std::uint64_t order = 0;
    // A reinstall keeps its place, and a new app goes after all others: orders 0, 1 and 4 give 5,
    // and an empty store gives 0.
    if (previous) {
        order = previous->uint(kOrderKey).value_or(0);
    } else {
        for (const auto& other : apps())
            order = std::max(order, other.uint(kOrderKey).value_or(0) + 1);
    }
    attributes.set(kOrderKey, order);
    attributes.set("Container", "/private/var/mobile/Containers/Data/Application/" + *bundleId);
    std::lock_guard lock(mutex_);
    std::error_code ec;
    // The old icon is removed first, so reinstalling without one leaves no stale icon.
    fs::remove(iconPath(*bundleId), ec);
    if (!icon.empty() &&
        !writeFileAtomically(iconPath(*bundleId), std::string(icon.begin(), icon.end())))
        return false;
    // The record is written last, after the container folders exist, so a failure before it writes
    // no new record.
    return prepareContainer(*bundleId) &&
           writeFileAtomically(recordPath(*bundleId), attributes.toXml());
}

bool DeviceStore::prepareContainer(const std::string& bundleId) const {
    const fs::path container = containerPath(bundleId);
    // create_directories leaves existing folders and their contents alone, so a reinstall keeps
    // the app's data.
    for (const char* sub : {"Documents", "Library/Preferences", "Library/Caches", "tmp"}) {
        std::error_code ec;
        fs::create_directories(container / sub, ec);
        if (ec)
            return false;
    }
    return true;
}

bool DeviceStore::removeApp(const std::string& bundleId) {
    if (!isValidBundleId(bundleId))
        return false;
    std::lock_guard lock(mutex_);
    std::error_code ec;
    // The result depends only on the record: false when none was there. Errors removing the icon
    // or container are ignored.
    if (!fs::remove(recordPath(bundleId), ec))
        return false;
    fs::remove(iconPath(bundleId), ec);
    fs::remove_all(containerPath(bundleId), ec);
    return true;
}

std::optional<std::vector<std::uint8_t>> DeviceStore::icon(const std::string& bundleId) const {
    if (!isValidBundleId(bundleId))
        return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto bytes = readWholeFile(iconPath(bundleId));
    if (!bytes)
        return std::nullopt;
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

std::optional<Plist> DeviceStore::hostPairRecord() const {
    std::lock_guard lock(mutex_);
    const auto bytes = readWholeFile(folder_ / "host-pair-record.plist");
    Plist record = bytes ? Plist::parse(*bytes) : Plist();
    if (!record.isDict())
        return std::nullopt;
    return record;
}

bool DeviceStore::saveHostPairRecord(const Plist& record) {
    std::lock_guard lock(mutex_);
    return writeFileAtomically(folder_ / "host-pair-record.plist", record.toXml());
}

// Takes no lock itself; trustedHost and trustHost call it while holding mutex_. A missing or
// malformed lockdown.plist reads as no trusted hosts.
Plist DeviceStore::trustedHosts() const {
    const auto bytes = readWholeFile(folder_ / "lockdown.plist");
    Plist state = bytes ? Plist::parse(*bytes) : Plist();
    Plist hosts = state.child("TrustedHosts");
    return hosts.isDict() ? hosts : Plist::dict();
}

std::optional<Plist> DeviceStore::trustedHost(const std::string& hostId) const {
    if (hostId.empty())
        return std::nullopt;
    std::lock_guard lock(mutex_);
    Plist host = trustedHosts().child(hostId.c_str());
    if (!host.isDict())
        return std::nullopt;
    return host;
}

bool DeviceStore::trustHost(const Plist& pairRecord) {
    const auto hostId = pairRecord.string("HostID");
    if (!hostId || hostId->empty())
        return false;
    Plist certificates = Plist::dict();
    // All three certificates must be present as data entries, or nothing is stored.
    for (const char* key : {"RootCertificate", "HostCertificate", "DeviceCertificate"}) {
        const auto pem = pairRecord.data(key);
        if (!pem)
            return false;
        certificates.set(key, std::span<const std::uint8_t>(*pem));
    }
    std::lock_guard lock(mutex_);
    // Reading, updating and writing happen under one lock, so concurrent trustHost calls cannot
    // drop each other's hosts. The rewritten file holds only TrustedHosts.
    Plist hosts = trustedHosts();
    hosts.set(hostId->c_str(), std::move(certificates));
    Plist state = Plist::dict();
    state.set("TrustedHosts", std::move(hosts));
    return writeFileAtomically(folder_ / "lockdown.plist", state.toXml());
}

void DeviceStore::forgetHosts() {
    std::lock_guard lock(mutex_);
    std::error_code ec;
    // With the file gone, trustedHosts reads as empty, so trustedHost finds no host.
    fs::remove(folder_ / "lockdown.plist", ec);
}

}  // namespace quillo::devicesim
