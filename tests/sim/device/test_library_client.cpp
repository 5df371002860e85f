// libimobiledevice's own calls, as the device services make them, against the simulator.

#include "Certificates.h"
#include "DeviceInventory.h"
#include "DeviceStore.h"
#include "Plist.h"
#include "TestFiles.h"
#include "quillo/devicesim/SimulatorProcess.h"

#include <gtest/gtest.h>
#include <libimobiledevice/afc.h>
#include <libimobiledevice/heartbeat.h>
#include <libimobiledevice/house_arrest.h>
#include <libimobiledevice/installation_proxy.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <libimobiledevice/sbservices.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace quillo::devicesim::test {
namespace {

namespace fs = std::filesystem;

// The three devices the fixture starts, from the sample description, second.plist and
// unpaired-locked.plist; the tests treat the last one as unpaired.
const std::string kSample = SimulatorProcess::sampleUdid();
const std::string kSecond = "3f1c2a9b8e7d6c5b4a39281706f5e4d3c2b1a098";
const std::string kUnpaired = "00008030-000A1B2C3D4E5F60";
const fs::path kFixtures = fs::path(QUILLO_SOURCE_DIR) / "tests/sim/device/fixtures";

// Device events as the usbmux listener thread delivers them.
class EventLog {
public:
    // Runs on libimobiledevice's listener thread. It records "+udid" for an attach and "-udid"
    // otherwise, under the mutex, and wakes every waitFor.
    static void callback(const idevice_event_t* event, void* self) {
        auto* log = static_cast<EventLog*>(self);
        std::lock_guard lock(log->mutex_);
        log->events_.push_back((event->event == IDEVICE_DEVICE_ADD ? "+" : "-") +
                               std::string(event->udid));
        log->changed_.notify_all();
    }
    // True once `expected` has arrived `times` times.
    bool waitFor(const std::string& expected, long times = 1) {
        // Waits at most 30 seconds. It counts occurrences rather than looking for the last event,
        // so a second attach of the same device can be awaited with times 2.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
            return std::count(events_.begin(), events_.end(), expected) >= times;
        });
    }
    // Returns a copy taken under the lock, so the caller reads it while the listener may still
    // append.
    std::vector<std::string> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

// RAII holders of libimobiledevice handles.
struct Device {
    // If idevice_new fails the handle stays null, and the destructor then frees nothing.
    explicit Device(const std::string& udid) { idevice_new(&handle, udid.c_str()); }
    ~Device() {
        if (handle)
            idevice_free(handle);
    }
    idevice_t handle = nullptr;
};

struct Container {
    // Starts house_arrest, asks it to vend the bundle's container, keeps the reply in result, then
    // opens AFC over that same connection. If the service cannot start, afc stays null and result
    // stays empty.
    Container(idevice_t device, const std::string& bundleId) {
        if (house_arrest_client_start_service(device, &houseArrest, "quillo") !=
            HOUSE_ARREST_E_SUCCESS)
            return;
        house_arrest_send_command(houseArrest, "VendContainer", bundleId.c_str());
        plist_t answer = nullptr;
        house_arrest_get_result(houseArrest, &answer);
        result = Plist(answer);
        // Attempted even when the reply is an error; the tests read result to tell a refusal
        // apart.
        afc_client_new_from_house_arrest_client(houseArrest, &afc);
    }
    ~Container() {
        if (afc)
            afc_client_free(afc);
        if (houseArrest)
            house_arrest_client_free(houseArrest);
    }
    house_arrest_client_t houseArrest = nullptr;
    afc_client_t afc = nullptr;
    Plist result;
};

// AFC returns a flat array of alternating keys and values ending in null; the loop stops at the
// first key without a value. A failed call gives an empty map.
std::map<std::string, std::string> fileInfo(afc_client_t afc, const std::string& path) {
    char** pairs = nullptr;
    std::map<std::string, std::string> info;
    if (afc_get_file_info(afc, path.c_str(), &pairs) != AFC_E_SUCCESS || !pairs)
        return info;
    for (int i = 0; pairs[i] && pairs[i + 1]; i += 2)
        info[pairs[i]] = pairs[i + 1];
    afc_dictionary_free(pairs);
    return info;
}

// Sorted, and includes "." and "..". A failure gives an empty list, which the tests use to tell
// that a connection has ended.
std::vector<std::string> listFolder(afc_client_t afc, const std::string& path) {
    char** names = nullptr;
    std::vector<std::string> result;
    if (afc_read_directory(afc, path.c_str(), &names) != AFC_E_SUCCESS || !names)
        return result;
    for (int i = 0; names[i]; ++i)
        result.emplace_back(names[i]);
    afc_dictionary_free(names);
    std::sort(result.begin(), result.end());
    return result;
}

// The container as the device shows it over AFC, in the form of the simulator's dump.
void walk(afc_client_t afc, const std::string& folder, ContainerTree& tree) {
    // Paths are relative with no leading slash, to match the keys of the simulator's dump. Folders
    // get 'D' and size 0, files get 'F' and st_size, and the hash is left empty.
    for (const auto& name : listFolder(afc, "/" + folder)) {
        if (name == "." || name == "..")
            continue;
        const std::string path = folder.empty() ? name : folder + "/" + name;
        const auto info = fileInfo(afc, "/" + path);
        if (info.at("st_ifmt") == "S_IFDIR") {
            tree[path] = {'D', 0, {}};
            walk(afc, path, tree);
        } else {
            tree[path] = {'F', std::stoull(info.at("st_size")), {}};
        }
    }
}

// Reads chunk bytes at a time until a read returns 0. It gives nullopt if the open or any read
// fails, so a failure differs from an empty file, which gives "".
std::optional<std::string> readDeviceFile(afc_client_t afc, const std::string& path,
                                          std::uint32_t chunk = 1024) {
    std::uint64_t handle = 0;
    if (afc_file_open(afc, path.c_str(), AFC_FOPEN_RDONLY, &handle) != AFC_E_SUCCESS)
        return std::nullopt;
    std::string content;
    std::vector<char> buffer(chunk);
    for (;;) {
        std::uint32_t n = 0;
        if (afc_file_read(afc, handle, buffer.data(), chunk, &n) != AFC_E_SUCCESS) {
            afc_file_close(afc, handle);
            return std::nullopt;
        }
        if (n == 0)
            break;
        content.append(buffer.data(), n);
    }
    afc_file_close(afc, handle);
    return content;
}

// Succeeds only when every byte was written and the close also succeeded.
bool writeDeviceFile(afc_client_t afc, const std::string& path, const std::string& content) {
    std::uint64_t handle = 0;
    if (afc_file_open(afc, path.c_str(), AFC_FOPEN_WRONLY, &handle) != AFC_E_SUCCESS)
        return false;
    std::uint32_t written = 0;
    const bool ok =
        afc_file_write(afc, handle, content.data(), static_cast<std::uint32_t>(content.size()),
                       &written) == AFC_E_SUCCESS &&
        written == content.size();
    // The close runs even after a failed write, so the handle is never left open.
    return afc_file_close(afc, handle) == AFC_E_SUCCESS && ok;
}

class LibraryClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.start()) << sim_.error();
        // Exporting the simulator's socket address makes libimobiledevice in this process connect
        // to the simulator.
        sim_.exportSocketAddress();
    }

    SimulatorProcess sim_{{.descriptions = {SimulatorProcess::sample(), kFixtures / "second.plist",
                                            kFixtures / "unpaired-locked.plist"}}};
};

TEST_F(LibraryClientTest, ReportsAttachAndDetachOfSeveralDevices) {
    EventLog log;
    ASSERT_EQ(idevice_event_subscribe(&EventLog::callback, &log), IDEVICE_E_SUCCESS);
    EXPECT_TRUE(log.waitFor("+" + kSample));
    EXPECT_TRUE(log.waitFor("+" + kSecond));
    EXPECT_TRUE(log.waitFor("+" + kUnpaired));

    ASSERT_TRUE(sim_.detach(kSecond));
    // kSecond's detach is awaited before the container is opened, so the events for the two
    // devices cannot interleave.
    EXPECT_TRUE(log.waitFor("-" + kSecond));
    // Unplugging ends the connections that were open to the device.
    Device sample(kSample);
    // Opened before the detach, so there is a live AFC connection for the detach to end.
    Container notes(sample.handle, "com.quillo.demo.notes");
    ASSERT_FALSE(listFolder(notes.afc, "/").empty());
    ASSERT_TRUE(sim_.detach(kSample));
    EXPECT_TRUE(log.waitFor("-" + kSample));
    // The same handle now lists nothing, because the connection was closed by the detach.
    EXPECT_TRUE(listFolder(notes.afc, "/").empty());
    ASSERT_TRUE(sim_.attach(kSecond));
    // times 2 counts the attach at start and the reattach.
    EXPECT_TRUE(log.waitFor("+" + kSecond, 2));
    idevice_event_unsubscribe();
    const auto events = log.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "-" + kSample), 1);

    char** udids = nullptr;
    int count = 0;
    ASSERT_EQ(idevice_get_device_list(&udids, &count), IDEVICE_E_SUCCESS);
    std::vector<std::string> listed(udids, udids + count);
    idevice_device_list_free(udids);
    // Sorted so the comparison does not depend on the order of attaching.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{kUnpaired, kSecond}));
    // A detached device cannot be reached.
    Device gone(kSample);
    lockdownd_client_t lockdown = nullptr;
    EXPECT_NE(lockdownd_client_new_with_handshake(gone.handle, &lockdown, "AppleDevice"),
              LOCKDOWN_E_SUCCESS);
}

// Returns the handshake's result. When a session came up, it also reads DeviceName to show the
// session answers requests.
lockdownd_error_t handshake(const std::string& udid) {
    Device device(udid);
    lockdownd_client_t lockdown = nullptr;
    const lockdownd_error_t result =
        lockdownd_client_new_with_handshake(device.handle, &lockdown, "AppleDevice");
    if (lockdown) {
        plist_t name = nullptr;
        EXPECT_EQ(lockdownd_get_value(lockdown, nullptr, "DeviceName", &name), LOCKDOWN_E_SUCCESS);
        plist_free(name);
        lockdownd_client_free(lockdown);
    }
    return result;
}

// For each device: locked, the handshake is refused as password protected. Once unlocked, the
// paired device gets a session, and the unpaired one reaches the pending trust dialog.
TEST_F(LibraryClientTest, LockedDevicesRefuseTheHandshakeUntilUnlocked) {
    // A paired device refuses the session; an unpaired one refuses to pair, and once
    // unlocked shows its trust dialog.
    for (const auto& [udid, unlocked] :
         {std::pair{kSample, LOCKDOWN_E_SUCCESS},
          std::pair{kUnpaired, LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING}}) {
        ASSERT_TRUE(sim_.lock(udid));
        EXPECT_EQ(handshake(udid), LOCKDOWN_E_PASSWORD_PROTECTED) << udid;
        ASSERT_TRUE(sim_.unlock(udid));
        EXPECT_EQ(handshake(udid), unlocked) << udid;
    }
}

// Pairing waits for the person's tap as the host retries; a refusal lasts until the phone is
// plugged in anew.
TEST_F(LibraryClientTest, NewHostsPairOnlyOnceThePersonTrustsThem) {
    ASSERT_TRUE(sim_.unlock(kUnpaired));
    // A denial holds across a plain retry until the device is plugged in again, which makes it
    // pending. Trust then gives success, which also holds on a later retry.
    const struct {
        const char* action;  // what the person does before the host tries again
        lockdownd_error_t result;
        const char* listed;  // trust word of the control interface's list
    } steps[] = {
        {"", LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING, "pending"},
        {"deny", LOCKDOWN_E_USER_DENIED_PAIRING, "denied"},
        {"", LOCKDOWN_E_USER_DENIED_PAIRING, "denied"},
        {"replug", LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING, "pending"},
        {"trust", LOCKDOWN_E_SUCCESS, "trusted"},
        {"", LOCKDOWN_E_SUCCESS, "trusted"},
    };
    for (const auto& step : steps) {
        const std::string action = step.action;
        if (action == "replug") {
            ASSERT_TRUE(sim_.detach(kUnpaired));
            ASSERT_TRUE(sim_.attach(kUnpaired));
        } else if (!action.empty()) {
            // Passes the action and udid to the simulator's control interface as one command, such
            // as "deny" or "trust" followed by the udid.
            ASSERT_TRUE(sim_.ok(action + " " + kUnpaired));
        }
        EXPECT_EQ(handshake(kUnpaired), step.result) << action;
        // The control interface's list shows the device as attached and unlocked, followed by its
        // trust word.
        EXPECT_NE(sim_.command("list")->find(kUnpaired + " attached unlocked " + step.listed),
                  std::string::npos)
            << action;
        // Nothing is saved before the person agrees.
        EXPECT_EQ(fs::exists(sim_.stateFolder() / kUnpaired / "host-pair-record.plist"),
                  step.result == LOCKDOWN_E_SUCCESS)
            << action;
    }
    // The host keeps the escrow bag the phone handed out with the pairing.
    const Plist record = Plist::parse(
        test_files::ReadFile(sim_.stateFolder() / kUnpaired / "host-pair-record.plist"));
    // value_or gives an empty vector when the key is missing, so a record without an escrow bag
    // fails the size check.
    EXPECT_GE(record.data("EscrowBag").value_or(std::vector<std::uint8_t>{}).size(), 32u);
}

// A view over the string's own bytes, valid only while the string lives; rootCertificate and
// rootKey outlive every use below.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Sessions run over TLS with the keys of the pair record usbmux hands out; a host that knows
// the host id but not the host's keys gets no session.
TEST_F(LibraryClientTest, SessionsRunOverTlsOnlyWithThePairRecordsKeys) {
    // The original text is kept so the real record can be written back at the end.
    const fs::path recordFile = sim_.stateFolder() / kSample / "host-pair-record.plist";
    const std::string original = test_files::ReadFile(recordFile);
    const Plist record = Plist::parse(original);
    const auto pem = [&](const char* key) {
        const auto bytes = record.data(key).value_or(std::vector<std::uint8_t>{});
        return std::string(bytes.begin(), bytes.end());
    };
    for (const char* key :
         {"RootCertificate", "RootPrivateKey", "HostCertificate", "HostPrivateKey"}) {
        EXPECT_TRUE(pem(key).starts_with("-----BEGIN ")) << key;
    }
    // The device's certificate is made for the key the device gives out.
    Device device(kSample);
    lockdownd_client_t lockdown = nullptr;
    ASSERT_EQ(lockdownd_client_new_with_handshake(device.handle, &lockdown, "AppleDevice"),
              LOCKDOWN_E_SUCCESS);
    plist_t value = nullptr;
    ASSERT_EQ(lockdownd_get_value(lockdown, nullptr, "DevicePublicKey", &value),
              LOCKDOWN_E_SUCCESS);
    lockdownd_client_free(lockdown);
    char* keyBytes = nullptr;
    std::uint64_t keySize = 0;
    // plist_get_data_val hands out its own buffer, which is freed with std::free once the string
    // holds a copy.
    plist_get_data_val(value, &keyBytes, &keySize);
    plist_free(value);
    const std::string publicKey(keyBytes, keySize);
    std::free(keyBytes);
    const Certificate deviceCertificate = readCertificate(pem("DeviceCertificate"));
    ASSERT_TRUE(deviceCertificate);
    // The device certificate in the pair record must carry the same key the device reports as
    // DevicePublicKey.
    EXPECT_EQ(publicKeyPem(X509_get0_pubkey(deviceCertificate.get())), publicKey);

    // The same host id with another root and host key.
    const Key root = generateKey();
    // Self-signed: the new key is both subject and issuer, marked as an authority.
    const auto rootCertificate =
        issueCertificate({.subjectKey = root.get(), .issuerKey = root.get(), .authority = true});
    ASSERT_TRUE(rootCertificate);
    const std::string rootKey = *privateKeyPem(root.get());
    // Keeps every other field of the record, such as the host id, and replaces only the root and
    // host certificates and keys.
    Plist forged = record;
    forged.set("RootCertificate", bytesOf(*rootCertificate))
        .set("RootPrivateKey", bytesOf(rootKey))
        .set("HostCertificate", bytesOf(*rootCertificate))
        .set("HostPrivateKey", bytesOf(rootKey));
    // The forged record fails the handshake. Restoring the original makes it succeed again, which
    // ties the failure to the keys alone.
    ASSERT_TRUE(writeFileAtomically(recordFile, forged.toXml()));
    EXPECT_NE(handshake(kSample), LOCKDOWN_E_SUCCESS);
    ASSERT_TRUE(writeFileAtomically(recordFile, original));
    EXPECT_EQ(handshake(kSample), LOCKDOWN_E_SUCCESS);
}

// Round 0 waits up to 10 seconds for the device's Marco. Round 1 expects silence within 200 ms
// after the ping, and a send still succeeds afterwards.
TEST_F(LibraryClientTest, HeartbeatSpeaksFirstAndTakesAnswers) {
    Device device(kSample);
    heartbeat_client_t heartbeat = nullptr;
    ASSERT_EQ(heartbeat_client_start_service(device.handle, &heartbeat, "quillo"),
              HEARTBEAT_E_SUCCESS);
    for (int round = 0; round < 2; ++round) {
        plist_t message = nullptr;
        if (round == 0) {
            ASSERT_EQ(heartbeat_receive_with_timeout(heartbeat, &message, 10000),
                      HEARTBEAT_E_SUCCESS);
            EXPECT_EQ(Plist(message).string("Command"), "Marco");
        } else {
            // Nothing more for a while; the connection stays usable.
            EXPECT_NE(heartbeat_receive_with_timeout(heartbeat, &message, 200),
                      HEARTBEAT_E_SUCCESS);
        }
        Plist ping = Plist::dict();
        ping.set("Label", "quillo").set("Command", "ping");
        EXPECT_EQ(heartbeat_send(heartbeat, ping.get()), HEARTBEAT_E_SUCCESS);
    }
    heartbeat_client_free(heartbeat);
}

TEST_F(LibraryClientTest, HouseArrestGivesTheAppContainerOverAfc) {
    Device device(kSample);
    Container notes(device.handle, "com.quillo.demo.notes");
    ASSERT_NE(notes.afc, nullptr);
    EXPECT_EQ(notes.result.string("Status"), "Complete");

    ContainerTree seen;
    walk(notes.afc, "", seen);
    auto dumped = *sim_.dumpContainer(kSample, "com.quillo.demo.notes");
    // The dump carries file hashes that the AFC walk cannot fill, so they are cleared before
    // comparing.
    for (auto& [path, entry] : dumped)
        entry.sha256.clear();
    EXPECT_EQ(seen, dumped);
    // 3u << 20 is 3 MiB, or 3145728 bytes.
    EXPECT_EQ(dumped.at("Documents/数据库/notes.sqlite").size, 3u << 20);

    const std::string note = "Documents/笔记/二〇二六/第一篇.txt";
    EXPECT_EQ(readDeviceFile(notes.afc, "/" + note),
              test_files::ReadFile(sim_.containerPath(kSample, "com.quillo.demo.notes") / note));
    // An empty file reads as an empty string, not nullopt.
    EXPECT_EQ(readDeviceFile(notes.afc, "/Documents/笔记/二〇二六/空文件.txt"), "");

    // Both folders are new, so one call creates the whole nested path.
    ASSERT_EQ(afc_make_directory(notes.afc, "/Documents/新建/子目录"), AFC_E_SUCCESS);
    ASSERT_TRUE(writeDeviceFile(notes.afc, "/Documents/新建/子目录/数据.txt", "写入的内容"));
    // The file written over AFC appears in the container folder on the host.
    EXPECT_EQ(test_files::ReadFile(sim_.containerPath(kSample, "com.quillo.demo.notes") /
                                   "Documents/新建/子目录/数据.txt"),
              "写入的内容");
    EXPECT_EQ(readDeviceFile(notes.afc, "/Documents/新建/子目录/数据.txt"), "写入的内容");

    // A bundle the device does not have still gets a reply, carrying ApplicationLookupFailed.
    Container unknown(device.handle, "com.example.not.installed");
    EXPECT_EQ(unknown.result.string("Error"), "ApplicationLookupFailed");
}

TEST_F(LibraryClientTest, AfcNeverReachesOutsideTheContainer) {
    const fs::path container = sim_.containerPath(kSample, "com.quillo.demo.notes");
    // The links are made on the host side and point outside the container.
    fs::create_directory_symlink("/etc", container / "Documents/escape");
    fs::create_symlink("/etc/passwd", container / "Documents/passwd-link");
    Device device(kSample);
    Container notes(device.handle, "com.quillo.demo.notes");
    ASSERT_NE(notes.afc, nullptr);

    const std::vector<std::string> root{".", "..", "Documents", "Library", "tmp"};
    // Each path that tries to climb above the container root lists the root itself.
    for (const char* path : {"/", "/../../..", "..", "/Documents/../../../"})
        EXPECT_EQ(listFolder(notes.afc, path), root) << path;
    EXPECT_TRUE(fileInfo(notes.afc, "/../../apps/com.quillo.demo.notes.plist").empty());
    // The link is described as a link, but listing or reading through it is refused.
    EXPECT_EQ(fileInfo(notes.afc, "/Documents/escape").at("st_ifmt"), "S_IFLNK");
    EXPECT_TRUE(listFolder(notes.afc, "/Documents/escape").empty());
    EXPECT_FALSE(readDeviceFile(notes.afc, "/Documents/escape/passwd"));
    EXPECT_FALSE(readDeviceFile(notes.afc, "/Documents/passwd-link"));
    // Creating a folder through the link fails, and nothing appears at the target on the host.
    EXPECT_NE(afc_make_directory(notes.afc, "/Documents/escape/quillo"), AFC_E_SUCCESS);
    EXPECT_FALSE(fs::exists("/etc/quillo"));
    EXPECT_NE(afc_remove_path(notes.afc, "/"), AFC_E_SUCCESS);
    EXPECT_NE(afc_make_link(notes.afc, AFC_SYMLINK, "/etc", "/Documents/mine"), AFC_E_SUCCESS);

    char buffer[16];
    std::uint32_t n = 0;
    // Handle 4242 was never opened, so both calls are refused with INVALID_ARG.
    EXPECT_EQ(afc_file_read(notes.afc, 4242, buffer, sizeof buffer, &n), AFC_E_INVALID_ARG);
    EXPECT_EQ(afc_file_close(notes.afc, 4242), AFC_E_INVALID_ARG);
    // The connection is still in step after the refusals.
    EXPECT_EQ(listFolder(notes.afc, "/"), root);
}

// Links are made and described as a phone does, but only links that stay in the container.
TEST_F(LibraryClientTest, AfcMakesLinksThatStayInTheContainer) {
    const fs::path container = sim_.containerPath(kSample, "com.quillo.demo.notes");
    Device device(kSample);
    Container notes(device.handle, "com.quillo.demo.notes");
    ASSERT_NE(notes.afc, nullptr);
    ASSERT_TRUE(writeDeviceFile(notes.afc, "/Documents/a.txt", "alpha"));

    // A relative target is stored as given, without being resolved.
    ASSERT_EQ(afc_make_link(notes.afc, AFC_SYMLINK, "a.txt", "/Documents/latest"), AFC_E_SUCCESS);
    ASSERT_EQ(afc_make_link(notes.afc, AFC_SYMLINK, "../Documents", "/Library/docs"),
              AFC_E_SUCCESS);
    const auto info = fileInfo(notes.afc, "/Documents/latest");
    EXPECT_EQ(info.at("st_ifmt"), "S_IFLNK");
    EXPECT_EQ(info.at("LinkTarget"), "a.txt");
    EXPECT_EQ(fileInfo(notes.afc, "/Library/docs").at("LinkTarget"), "../Documents");
    // The host-side link holds the same relative text.
    EXPECT_EQ(fs::read_symlink(container / "Documents/latest"), "a.txt");

    // A target climbing out of the container is refused, as are hard links and a name already in
    // use. The checks below show none of them left a file behind.
    EXPECT_NE(afc_make_link(notes.afc, AFC_SYMLINK, "../../../etc", "/Documents/up"),
              AFC_E_SUCCESS);
    EXPECT_NE(afc_make_link(notes.afc, AFC_HARDLINK, "a.txt", "/Documents/hard"), AFC_E_SUCCESS);
    EXPECT_NE(afc_make_link(notes.afc, AFC_SYMLINK, "a.txt", "/Documents/latest"), AFC_E_SUCCESS)
        << "a link already there";
    EXPECT_FALSE(fs::exists(fs::symlink_status(container / "Documents/up")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(container / "Documents/hard")));
    // Removing the link leaves its target intact.
    EXPECT_EQ(afc_remove_path(notes.afc, "/Documents/latest"), AFC_E_SUCCESS);
    EXPECT_EQ(readDeviceFile(notes.afc, "/Documents/a.txt"), "alpha");
}

TEST_F(LibraryClientTest, AfcDeviceInformationIsThePhones) {
    Device device(kSample);
    afc_client_t afc = nullptr;
    ASSERT_EQ(afc_client_start_service(device.handle, &afc, "quillo"), AFC_E_SUCCESS);
    char** pairs = nullptr;
    ASSERT_EQ(afc_get_device_info(afc, &pairs), AFC_E_SUCCESS);
    std::map<std::string, std::string> info;
    for (int i = 0; pairs && pairs[i] && pairs[i + 1]; i += 2)
        info[pairs[i]] = pairs[i + 1];
    afc_dictionary_free(pairs);
    afc_client_free(afc);
    // The values the sample device's AFC reports, compared as exact strings.
    EXPECT_EQ(info, (std::map<std::string, std::string>{{"FSBlockSize", "4096"},
                                                        {"FSFreeBytes", "48731234304"},
                                                        {"FSTotalBytes", "113254576128"},
                                                        {"Model", "iPhone14,5"}}));
}

TEST_F(LibraryClientTest, BrowseGivesTheAttributesTheInventoryAsksFor) {
    Device device(kSample);
    instproxy_client_t installer = nullptr;
    ASSERT_EQ(instproxy_client_start_service(device.handle, &installer, "quillo"),
              INSTPROXY_E_SUCCESS);
    // The same query the device inventory sends.
    plist_t options = NewInstalledAppsQuery();
    plist_t result = nullptr;
    ASSERT_EQ(instproxy_browse(installer, options, &result), INSTPROXY_E_SUCCESS);
    instproxy_client_options_free(options);
    instproxy_client_free(installer);
    const Plist apps(result);
    ASSERT_EQ(apps.size(), 8u);  // more than one page
    const Plist notes = apps.at(0);
    // Ten keys per app shows the reply carries the requested attributes.
    EXPECT_EQ(notes.keys().size(), 10u);
    EXPECT_EQ(notes.string("CFBundleDisplayName"), "随手记");
    EXPECT_EQ(notes.child("Entitlements").string("application-identifier"),
              "OLDTEAM001.com.quillo.demo.notes");
    // More than 3 MiB, since the container holds a 3 MiB database.
    EXPECT_GT(notes.uint("DynamicDiskUsage").value_or(0), 3u << 20);
    EXPECT_GT(notes.uint("StaticDiskUsage").value_or(0), 0u);
    EXPECT_EQ(apps.at(7).string("CFBundleIdentifier"), "com.quillo.demo.camera");
}

TEST_F(LibraryClientTest, SpringboardGivesIconsOfInstalledApps) {
    Device device(kSample);
    sbservices_client_t springboard = nullptr;
    ASSERT_EQ(sbservices_client_start_service(device.handle, &springboard, "quillo"),
              SBSERVICES_E_SUCCESS);
    char* png = nullptr;
    std::uint64_t size = 0;
    ASSERT_EQ(sbservices_get_icon_pngdata(springboard, "com.quillo.demo.maps", &png, &size),
              SBSERVICES_E_SUCCESS);
    ASSERT_NE(png, nullptr);
    EXPECT_GT(size, 8u);
    // The eight-byte signature that opens every PNG file.
    EXPECT_EQ(std::string(png, 8), "\x89PNG\r\n\x1a\n");
    std::free(png);
    png = nullptr;
    // An app that is not installed is not an error; the call succeeds and returns no data.
    EXPECT_EQ(sbservices_get_icon_pngdata(springboard, "com.example.not.installed", &png, &size),
              SBSERVICES_E_SUCCESS);
    EXPECT_EQ(png, nullptr);
    sbservices_client_free(springboard);
}

TEST_F(LibraryClientTest, InjectedContainerAndAfcFaultsFireOnce) {
    Device device(kSample);
    // The next vend for chess is refused with InstallationLookupFailed.
    ASSERT_TRUE(sim_.fault(kSample, "container-refused", "com.quillo.demo.chess"));
    {
        Container refused(device.handle, "com.quillo.demo.chess");
        EXPECT_EQ(refused.result.string("Error"), "InstallationLookupFailed");
    }
    // The first read fails after about 1000 bytes. The repeat on the same connection succeeds,
    // since the fault has fired.
    ASSERT_TRUE(sim_.fault(kSample, "afc-error-after", "1000"));
    {
        Container chess(device.handle, "com.quillo.demo.chess");
        ASSERT_EQ(chess.result.string("Status"), "Complete");
        EXPECT_FALSE(readDeviceFile(chess.afc, "/Documents/数据库/chess.sqlite"));
        EXPECT_TRUE(readDeviceFile(chess.afc, "/Documents/数据库/chess.sqlite"));
    }
    // The connection is dropped after 5000 bytes, so this read fails.
    ASSERT_TRUE(sim_.fault(kSample, "afc-drop-after", "5000"));
    {
        Container chess(device.handle, "com.quillo.demo.chess");
        EXPECT_FALSE(readDeviceFile(chess.afc, "/Documents/数据库/chess.sqlite"));
    }
    // A fresh container reads the whole file, 3145728 + 4099 bytes, so no fault is still armed.
    Container chess(device.handle, "com.quillo.demo.chess");
    EXPECT_EQ(readDeviceFile(chess.afc, "/Documents/数据库/chess.sqlite")->size(),
              (3u << 20) + 4099);
    // "faults" answers just OK when nothing is armed.
    EXPECT_EQ(sim_.command("faults " + kSample), "OK\n");
}

// A host may spread one container's files over several connections: an armed transfer fault
// counts the bytes of all of them, and a connection opened after it fired is not touched.
TEST_F(LibraryClientTest, AfcTransferFaultsCountOverEveryConnectionSharingThem) {
    Device device(kSample);
    const std::string file = "/Documents/数据库/chess.sqlite";
    const std::size_t size = (3u << 20) + 4099;
    for (const char* kind : {"afc-error-after", "afc-drop-after"}) {
        SCOPED_TRACE(kind);
        // Limit example: size 3149827 gives 3149827 + 1574913 = 4724740. One full read stays under
        // it, and the second read crosses it.
        ASSERT_TRUE(sim_.fault(kSample, kind, std::to_string(size + size / 2)));
        Container first(device.handle, "com.quillo.demo.chess");
        Container second(device.handle, "com.quillo.demo.chess");
        EXPECT_TRUE(readDeviceFile(first.afc, file, 1u << 20));  // below the limit alone
        EXPECT_FALSE(readDeviceFile(second.afc, file, 1u << 20));
        // Opened after the fault fired, so it reads the full file.
        Container later(device.handle, "com.quillo.demo.chess");
        EXPECT_EQ(readDeviceFile(later.afc, file, 1u << 20)->size(), size);
    }
    EXPECT_EQ(sim_.command("faults " + kSample), "OK\n");
}

// The link model charges a round trip for every request of a connection and carries the
// bytes of all connections of a device through one shared bandwidth. Lower bounds only: a
// busy machine may make anything slower, never faster.
TEST(LinkModelTest, ChargesEveryRoundTripAndSharesTheBandwidth) {
    // Every request is charged 5 ms, and the device's connections share 10 MB/s.
    SimulatorProcess sim(
        {.descriptions = {SimulatorProcess::sample()}, .latencyMs = 5, .bandwidthMBs = 10});
    ASSERT_TRUE(sim.start()) << sim.error();
    sim.exportSocketAddress();
    Device device(kSample);
    Container first(device.handle, "com.quillo.demo.chess");
    Container second(device.handle, "com.quillo.demo.chess");
    ASSERT_TRUE(first.afc && second.afc);
    using Clock = std::chrono::steady_clock;

    const auto asking = Clock::now();
    // 20 requests at 5 ms each gives at least 100 ms.
    for (int i = 0; i < 20; ++i)
        ASSERT_FALSE(fileInfo(first.afc, "/Documents").empty());
    EXPECT_GE(Clock::now() - asking, std::chrono::milliseconds(20 * 5));

    // Two connections reading at once get no more than the link's bandwidth between them.
    const std::string file = "/Documents/数据库/chess.sqlite";
    // Two copies of 3149827 bytes is 6299654 bytes. At 10e6 bytes per second, that is at least
    // about 0.63 s.
    const double bytes = 2.0 * ((3u << 20) + 4099);
    const auto reading = Clock::now();
    std::optional<std::string> other;
    // Reads on the second connection while this thread reads on the first, so both transfers share
    // the link.
    std::thread reader([&] { other = readDeviceFile(second.afc, file, 1u << 20); });
    const auto mine = readDeviceFile(first.afc, file, 1u << 20);
    reader.join();
    ASSERT_TRUE(mine && other);
    EXPECT_EQ(*mine, *other);
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - reading).count(), bytes / 10e6);
}

}  // namespace
}  // namespace quillo::devicesim::test
