// The simulator's protocol handling on its own: framing, path confinement, AFC and
// lockdown answers to odd requests, installation_proxy status streams with faults, and
// usbmux clients that misbehave.

#include "AfcSession.h"
#include "FrameCodec.h"
#include "InstallationProxy.h"
#include "IpaBuilder.h"
#include "LockdownSession.h"
#include "SandboxPath.h"
#include "TestFiles.h"
#include "VirtualDevice.h"
#include "quillo/devicesim/SimulatorProcess.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <arpa/inet.h>

#include <array>
#include <fstream>
#include <thread>

namespace quillo::devicesim::test {
namespace {

namespace fs = std::filesystem;
using test_files::TemporaryFolder;

// Table-driven tests feed each decoder, path helper and session handler crafted input and compare
// the exact verdict, status code or error string that each case expects. The path and AFC tests
// work in a fresh TemporaryFolder. The lockdown and installation_proxy tests share DeviceFixture,
// which builds a VirtualDevice before each test. exchange runs an InstallationProxy in its own
// thread on one end of a local socket pair and reads its answers on the other end. RawUsbmuxTest
// starts a whole SimulatorProcess, writes usbmux bytes by hand and ends by checking that the
// process still lists its device.
const fs::path kFixtures = fs::path(QUILLO_SOURCE_DIR) / "tests/sim/device/fixtures";

// Copies the characters of text byte for byte with no terminating NUL, so bytes("junk") has four
// elements.
std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(FramingTest, RefusesLengthsThatCannotBeTrusted) {
    // Builds a 16-byte usbmux header from four little-endian 32-bit words, with the given length
    // first and then 1, 8 and 7, and reports whether the decoder accepts it.
    auto usbmux = [](std::uint32_t length) {
        std::vector<std::uint8_t> header;
        for (std::uint32_t v : {length, 1u, 8u, 7u})
            putLe32(header, v);
        return decodeUsbmuxHeader(header).has_value();
    };
    // The length covers the header itself, so 16 (an empty payload) and 400 pass while 15, smaller
    // than the header, fails; 0xffffffff is refused as well.
    EXPECT_TRUE(usbmux(16));
    EXPECT_TRUE(usbmux(400));
    EXPECT_FALSE(usbmux(15));
    EXPECT_FALSE(usbmux(0xffffffff));
    // Fifteen bytes are too few to hold a header at all, whatever they contain.
    EXPECT_FALSE(decodeUsbmuxHeader(std::vector<std::uint8_t>(15, 0)).has_value());

    // Frame prefixes are read as four big-endian bytes, so {0,0,1,0} is 256; a zero length and an
    // all-ones length both give no value, and a three-byte prefix is too short.
    struct FrameCase {
        std::vector<std::uint8_t> prefix;
        std::optional<std::uint32_t> length;
    } frames[] = {
        {{0, 0, 1, 0}, 256},
        {{0, 0, 0, 0}, std::nullopt},
        {{0xff, 0xff, 0xff, 0xff}, std::nullopt},
        {{0, 0, 1}, std::nullopt},
    };
    for (const auto& c : frames)
        EXPECT_EQ(decodeFrameLength(c.prefix), c.length);

    // Builds an AFC header from the magic text followed by four little-endian 64-bit words: the
    // entire length, this packet's length, 1 and the ReadDir operation code, 40 header bytes in
    // all.
    auto afc = [](std::string_view magic, std::uint64_t entire, std::uint64_t self) {
        std::vector<std::uint8_t> header(magic.begin(), magic.end());
        for (std::uint64_t v : {entire, self, std::uint64_t{1}, std::uint64_t{afc::ReadDir}})
            putLe64(header, v);
        return decodeAfcHeader(header).has_value();
    };
    // The magic must match exactly; a packet length of 39 (below the 40 header bytes) fails, an
    // entire length below the packet length (47 < 48) fails, and an entire length above
    // kMaxAfcPacket fails.
    EXPECT_TRUE(afc("CFA6LPAA", 48, 48));
    EXPECT_TRUE(afc("CFA6LPAA", 1048, 48));
    EXPECT_FALSE(afc("CFA6LPAB", 48, 48));
    EXPECT_FALSE(afc("CFA6LPAA", 48, 39));
    EXPECT_FALSE(afc("CFA6LPAA", 47, 48));
    EXPECT_FALSE(afc("CFA6LPAA", kMaxAfcPacket + 1, 48));
}

TEST(SandboxPathTest, NormalisesLikeAChroot) {
    struct Case {
        const char* devicePath;
        const char* normalised;
    } cases[] = {
        {"/", ""},
        {"", ""},
        {"/Documents/a.txt", "Documents/a.txt"},
        {"Documents//./a.txt", "Documents/a.txt"},
        {"/../../etc/passwd", "etc/passwd"},
        {"Documents/../../..", ""},
        {"a/b/../c/./d/", "a/c/d"},
        {"..../x", "..../x"},
    };
    // Empty and "." segments and leading slashes vanish, and ".." drops a segment but never climbs
    // above the root, so "/../../etc/passwd" becomes "etc/passwd" and "Documents/../../.." becomes
    // the root; "...." is an ordinary name.
    for (const auto& c : cases)
        EXPECT_EQ(SandboxPath::normalize(c.devicePath), c.normalised) << c.devicePath;

    // "link" is a real symlink to "/", outside the folder, used to show that resolve looks at the
    // links on disk and not only at the text of the path.
    TemporaryFolder root;
    fs::create_directories(root.path() / "real");
    fs::create_directory_symlink("/", root.path() / "link");
    const SandboxPath sandbox(root.path());
    // The leading ".." is clamped before the path is joined, so the result stays root/real/x.
    EXPECT_EQ(sandbox.resolve("/../real/x"), root.path() / "real/x");
    EXPECT_EQ(sandbox.resolve("link"), root.path() / "link");  // the caller does not follow it
    // A path that goes through the outward link has no value, also when it reaches it after "..",
    // and so does one with an embedded NUL (the string_view of length 6 keeps the NUL).
    EXPECT_FALSE(sandbox.resolve("link/etc/passwd"));
    EXPECT_FALSE(sandbox.resolve("real/../link/etc"));
    EXPECT_FALSE(sandbox.resolve(std::string_view("real\0x", 6)));
}

TEST(SandboxPathTest, LinksMayOnlyPointInsideTheFolder) {
    struct Case {
        const char* link;
        const char* target;
        bool inside;
    } cases[] = {
        {"Documents/latest", "notes/a.txt", true},
        {"Library/drafts", "../Documents/drafts", true},
        {"Documents/a/b/up", "../../Library", true},
        {"Documents/self", ".", true},
        {"Documents/out", "../..", false},
        {"Documents/out", "../../../etc/passwd", false},
        {"Documents/a/../out", "../../x", false},
        {"Documents/abs", "/etc/passwd", false},
        {"Documents/empty", "", false},
        {"/", "Documents", false},
    };
    // The target counts from the folder holding the normalised link, so Library/drafts ->
    // ../Documents/drafts lands in Documents/drafts, and Documents/a/../out -> ../../x climbs
    // above the root; absolute and empty targets and a link at the root are refused.
    for (const auto& c : cases)
        EXPECT_EQ(SandboxPath::linkStaysInside(c.link, c.target), c.inside)
            << c.link << " -> " << c.target;
}

TEST(AfcSessionTest, AnswersOddRequestsWithAnErrorStatus) {
    TemporaryFolder root;
    fs::create_directories(root.path() / "dir");
    std::ofstream(root.path() / "file.txt") << "content";
    // The root folder holds a folder "dir" and a file "file.txt" for the open, listing and rename
    // cases.
    AfcSession session(root.path(), nullptr);

    // u64 encodes one little-endian 64-bit word, cat joins two byte vectors, and path appends the
    // NUL that ends an AFC path.
    auto u64 = [](std::uint64_t v) {
        std::vector<std::uint8_t> out;
        putLe64(out, v);
        return out;
    };
    auto cat = [](std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const auto path = [](std::string_view p) {
        std::vector<std::uint8_t> out(p.begin(), p.end());
        out.push_back(0);
        return out;
    };
    // Handles 99, 5, 0 and 1 were never returned by an open in this session, so they are invalid;
    // "/.." normalises to the root, so its removal is PermDenied, while "../../nope" is clamped to
    // "nope" inside the root and gives ObjectNotFound.
    struct Case {
        const char* what;
        std::uint64_t operation;
        std::vector<std::uint8_t> part;
        std::uint64_t status;
    } cases[] = {
        {"unknown operation", 0x7777, {}, afc::OpNotSupported},
        {"read of a handle never opened", afc::FileRead, cat(u64(99), u64(10)), afc::InvalidArg},
        {"read without a length", afc::FileRead, u64(1), afc::InvalidArg},
        {"write to a handle never opened", afc::FileWrite, u64(5), afc::InvalidArg},
        {"close of a handle never opened", afc::FileClose, u64(0), afc::InvalidArg},
        {"truncated handle", afc::FileClose, {1, 2, 3}, afc::InvalidArg},
        {"open without a path", afc::FileOpen, u64(1), afc::InvalidArg},
        {"open with an unknown mode", afc::FileOpen, cat(u64(9), path("file.txt")),
         afc::InvalidArg},
        {"open of a folder", afc::FileOpen, cat(u64(1), path("dir")), afc::ObjectIsDir},
        {"open of a missing file", afc::FileOpen, cat(u64(1), path("nope")), afc::ObjectNotFound},
        {"info without a path", afc::GetFileInfo, {}, afc::InvalidArg},
        {"info of a missing entry", afc::GetFileInfo, path("../../nope"), afc::ObjectNotFound},
        {"listing of a file", afc::ReadDir, path("file.txt"), afc::ObjectNotFound},
        {"removal of the root", afc::RemovePath, path("/.."), afc::PermDenied},
        {"removal of a missing entry", afc::RemovePath, path("nope"), afc::ObjectNotFound},
        {"rename without a target", afc::RenamePath, path("file.txt"), afc::InvalidArg},
        {"rename of the root", afc::RenamePath, cat(path("/"), path("x")), afc::PermDenied},
        {"symbolic link", afc::MakeLink, cat(u64(2), cat(path("/"), path("l"))), afc::PermDenied},
        {"seek beyond the whence values", afc::FileSeek, cat(u64(1), cat(u64(7), u64(0))),
         afc::InvalidArg},
    };
    // Each reply must be a Status packet whose request part is exactly one 64-bit word holding the
    // expected code.
    for (const auto& c : cases) {
        const auto reply = session.handle(c.operation, c.part, {});
        ASSERT_EQ(reply.operation, afc::Status) << c.what;
        ASSERT_EQ(reply.requestPart.size(), 8u) << c.what;
        EXPECT_EQ(getLe64(reply.requestPart), c.status) << c.what;
    }
    // A rename that tries to leave the root lands inside it.
    EXPECT_EQ(
        getLe64(
            session.handle(afc::RenamePath, cat(path("file.txt"), path("../../../moved.txt")), {})
                .requestPart),
        afc::Success);
    // The target "../../../moved.txt" is clamped to the root, so the file appears at
    // root/moved.txt and not above the temporary folder.
    EXPECT_TRUE(fs::exists(root.path() / "moved.txt"));
}

// Before each test, loads the second.plist fixture and builds device 1 with its files under the
// temporary folder's "device" subfolder; SetUp stops the test if loading or initialize fails.
class DeviceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        auto description = DeviceDescription::load(kFixtures / "second.plist", error);
        ASSERT_TRUE(description) << error;
        device_ = std::make_unique<VirtualDevice>(1, std::move(*description),
                                                  folder_.path() / "device", LinkModel::Settings{});
        ASSERT_TRUE(device_->initialize("BUID", error)) << error;
    }

    // folder_ is declared before device_, so device_ is destroyed first while its folder still
    // exists.
    TemporaryFolder folder_;
    std::unique_ptr<VirtualDevice> device_;
};

using LockdownSessionTest = DeviceFixture;

TEST_F(LockdownSessionTest, AnswersEveryRequestAndRefusesWhatADeviceRefuses) {
    // The HostID comes from the device's host pair record, so StartSession below can name the
    // paired host; it is empty if the key is missing.
    const std::string hostId =
        Plist::parse(*readWholeFile(folder_.path() / "device/host-pair-record.plist"))
            .string("HostID")
            .value_or("");
    LockdownSession session(*device_);
    // A nullptr name leaves the Request key out, for the nameless case.
    auto request = [](const char* name) {
        Plist r = Plist::dict();
        if (name)
            r.set("Request", name);
        return r;
    };
    // The cases run in order on one session: StartService is refused before StartSession succeeds
    // and accepted after it, and a StopSession naming another session id is refused while the real
    // one is active.
    struct Case {
        const char* what;
        Plist request;
        const char* error;  // nullptr: success
    } cases[] = {
        {"no request name", request(nullptr), "InvalidRequest"},
        {"unknown request", request("FormatDevice"), "InvalidRequest"},
        {"service before a session", request("StartService").set("Service", "com.apple.afc"),
         "SessionInactive"},
        {"session for a stranger", request("StartSession").set("HostID", "STRANGER"),
         "InvalidHostID"},
        {"unknown domain", request("GetValue").set("Domain", "com.example.none"), "MissingValue"},
        {"unknown key", request("GetValue").set("Key", "NoSuchKey"), "MissingValue"},
        {"pairing without a record", request("Pair"), "InvalidPairRecord"},
        {"setting a value", request("SetValue"), "SetProhibited"},
        {"type query", request("QueryType"), nullptr},
        {"session for the paired host", request("StartSession").set("HostID", hostId), nullptr},
        {"unknown service", request("StartService").set("Service", "com.example.shell"),
         "InvalidService"},
        {"known service", request("StartService").set("Service", "com.apple.afc"), nullptr},
        {"stop of another session", request("StopSession").set("SessionID", "X"),
         "SessionInactive"},
    };
    // Every answer echoes the request name, with both sides absent in the nameless case, and
    // carries an Error only when one is expected.
    for (const auto& c : cases) {
        const Plist answer = session.handle(c.request);
        EXPECT_EQ(answer.string("Request"), c.request.string("Request")) << c.what;
        EXPECT_EQ(answer.string("Error"),
                  c.error ? std::optional<std::string>(c.error) : std::nullopt)
            << c.what;
    }
    // A session goes over TLS, as on a phone.
    EXPECT_EQ(
        session.handle(request("StartSession").set("HostID", hostId)).boolean("EnableSessionSSL"),
        true);
    // The port returned by StartService must be one the device can serve, while the AFC service
    // itself is announced without TLS.
    const Plist started = session.handle(request("StartService").set("Service", "com.apple.afc"));
    EXPECT_TRUE(device_->canServe(static_cast<std::uint16_t>(started.uint("Port").value_or(0))));
    EXPECT_EQ(started.boolean("EnableServiceSSL"), false);
}

using InstallationProxyTest = DeviceFixture;

// Runs one installation_proxy request over a socket pair and collects the answers until the
// stream ends, "Complete" or an Error arrives, or nothing comes for a second.
std::vector<Plist> exchange(VirtualDevice& device, const Plist& request, bool* closed) {
    // Two connected stream sockets: pair[0] is the simulated device's end and pair[1] the host's.
    int pair[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    Socket deviceEnd(pair[0]);
    Socket hostEnd(pair[1]);
    LinkModel link;
    // The server thread serves one request and then shuts its end, so the host's next read sees
    // the end of the stream.
    std::thread server([&] {
        ServiceStream stream(deviceEnd, link);
        InstallationProxy(device).serve(stream);
        deviceEnd.shutdown();
    });
    // Each side has its own default LinkModel.
    LinkModel hostLink;
    ServiceStream host(hostEnd, hostLink);
    host.writePlist(request);
    std::vector<Plist> answers;
    *closed = false;
    // Waits at most one second for each answer; a timeout ends the loop with closed left false.
    while (host.waitReadable(1000)) {
        Plist answer = host.readPlist();
        // A read that fails after the socket became readable means the device end went away, which
        // is recorded in *closed.
        if (!host.ok()) {
            *closed = true;
            break;
        }
        answers.push_back(answer);
        if (answer.string("Status") == "Complete" || answer.has("Error"))
            break;
    }
    // Shutting the host end lets a server that is still reading see the end of the stream, so the
    // join can finish.
    hostEnd.shutdown();
    server.join();
    return answers;
}

TEST_F(InstallationProxyTest, StatusStreamsEndAsTheFaultsSay) {
    // Package paths in the requests are relative to the media area, so "PublicStaging/good.ipa"
    // names a file in this folder.
    const fs::path staging = device_->store().mediaPath() / "PublicStaging";
    fs::create_directories(staging);
    const IpaSpec good{.bundleId = "com.example.second",
                       .version = "10",
                       .applicationIdentifier = "TEAM000009.com.example.second"};
    ASSERT_TRUE(writeIpa(staging / "good.ipa", good));
    // The variants differ from good only in signing: another team prefix, or no application
    // identifier at all.
    IpaSpec other = good;
    other.applicationIdentifier = "NEWTEAM002.com.example.second";
    ASSERT_TRUE(writeIpa(staging / "other-signing.ipa", other));
    IpaSpec unsigned_ = good;
    unsigned_.applicationIdentifier.clear();
    ASSERT_TRUE(writeIpa(staging / "unsigned.ipa", unsigned_));
    // Besides the valid archives, one file is not a zip and one archive has a bundle id that tries
    // to climb out with "..".
    std::ofstream(staging / "broken.ipa") << "not a zip";
    ASSERT_TRUE(writeIpa(staging / "bad-id.ipa", {.bundleId = "../../escape"}));

    // Every install request carries an empty ClientOptions dictionary.
    auto install = [](const char* path) {
        Plist r = Plist::dict();
        r.set("Command", "Install").set("PackagePath", path).set("ClientOptions", Plist::dict());
        return r;
    };
    Plist uninstallRequest = Plist::dict();
    uninstallRequest.set("Command", "Uninstall").set("ApplicationIdentifier", "com.example.second");
    // The cases share one device, so order matters: the first successful uninstall removes
    // com.example.second, and the next uninstall finds nothing; answers counts every plist read,
    // the last one included.
    struct Case {
        const char* what;
        const char* fault;
        Plist request;
        const char* last;  // Status or Error of the last answer; "" for none
        bool closed;
        std::size_t answers;
    } cases[] = {
        {"package outside the media area", "", install("../../apps/x.ipa"),
         "PackageExtractionFailed", false, 2},
        {"not a zip archive", "", install("PublicStaging/broken.ipa"), "PackageExtractionFailed",
         false, 7},
        {"unusable bundle id", "", install("PublicStaging/bad-id.ipa"), "PackageInspectionFailed",
         false, 7},
        {"connection dropped", "drop-install", install("PublicStaging/good.ipa"),
         "CreatingStagingDirectory", true, 1},
        {"device refuses", "install-error ApplicationVerificationFailed",
         install("PublicStaging/good.ipa"), "ApplicationVerificationFailed", false, 7},
        {"another signing", "", install("PublicStaging/other-signing.ipa"),
         "MismatchedApplicationIdentifierEntitlement", false, 7},
        {"no signing", "", install("PublicStaging/unsigned.ipa"), "ApplicationVerificationFailed",
         false, 7},
        {"stream stops", "status-stops", install("PublicStaging/good.ipa"),
         "GeneratingApplicationMap", false, 11},
        {"uninstall dropped", "drop-uninstall", uninstallRequest, "RemovingApplication", true, 1},
        {"uninstall", "", uninstallRequest, "Complete", false, 3},
        {"uninstall of a missing app", "", uninstallRequest, "APIInternalError", false, 2},
    };
    for (const auto& c : cases) {
        // The first word names the FaultPlan and the rest after the first space is its argument,
        // so "install-error ApplicationVerificationFailed" arms install-error with that error
        // name; with no space the argument is empty.
        std::string fault = c.fault;
        if (!fault.empty()) {
            const auto space = fault.find(' ');
            device_->faults().arm(*FaultPlan::fromName(fault.substr(0, space)),
                                  space == std::string::npos ? "" : fault.substr(space + 1));
        }
        bool closed = false;
        const auto answers = exchange(*device_, c.request, &closed);
        ASSERT_EQ(answers.size(), c.answers) << c.what;
        // The size check above has already stopped the test if nothing came, so back() has an
        // element.
        const Plist& last = answers.back();
        // The last answer's Error wins over its Status, and an answer with neither compares as "".
        EXPECT_EQ(last.string("Error").value_or(last.string("Status").value_or("")), c.last)
            << c.what;
        EXPECT_EQ(closed, c.closed) << c.what;
        // The fault armed for a case must not remain armed after its exchange, or it would leak
        // into the next case.
        EXPECT_TRUE(device_->faults().describe().empty()) << c.what;
    }
    // The "../../escape" bundle id must not have left an escape.plist in the device's apps folder.
    EXPECT_FALSE(fs::exists(folder_.path() / "device/apps/escape.plist"));
}

// usbmux messages sent by hand, as a broken or hostile client would.
class RawUsbmuxTest : public ::testing::Test {
protected:
    // Starts the simulator process for each test and stops the test with its error text if that
    // fails.
    void SetUp() override { ASSERT_TRUE(sim_.start()) << sim_.error(); }

    // Drops the first five characters of socketAddress() and uses the rest as the Unix socket
    // path.
    Socket connect() const { return Socket::connectUnix(sim_.socketAddress().substr(5)); }
    // Encodes a normal message, then overwrites byte 8, the low byte of the third header word, so
    // a type other than 8 can be sent.
    static bool sendMessage(const Socket& s, const Plist& message, std::uint32_t type = 8) {
        auto packet = encodeUsbmuxMessage(42, message.toXml());
        packet[8] = static_cast<std::uint8_t>(type);
        return s.sendAll(packet);
    }
    // Waits up to ten seconds, reads the header and then its payload, whose length is the header's
    // length minus the header size; any failure gives an empty Plist, so the caller's comparison
    // fails.
    static Plist readMessage(const Socket& s) {
        std::array<std::uint8_t, kUsbmuxHeaderSize> header{};
        if (!s.waitReadable(10000) || !s.recvExact(header))
            return {};
        const auto h = decodeUsbmuxHeader(header);
        std::vector<std::uint8_t> payload(h ? h->length - kUsbmuxHeaderSize : 0);
        if (!h || !s.recvExact(payload))
            return {};
        return Plist::parse(payload);
    }
    static Plist message(const char* type) {
        Plist m = Plist::dict();
        m.set("MessageType", type).set("ProgName", "test").set("ClientVersionString", "t");
        return m;
    }
    // True only if the socket becomes readable within ten seconds and the read returns zero bytes;
    // data arriving instead counts as not closed.
    static bool closedByPeer(const Socket& s) {
        std::array<std::uint8_t, 1> b{};
        return s.waitReadable(10000) && s.recvSome(b) == 0;
    }

    // The simulator runs with one sample device description.
    SimulatorProcess sim_{{.descriptions = {SimulatorProcess::sample()}}};
};

TEST_F(RawUsbmuxTest, AnswersBadRequestsAndOutlivesBrokenClients) {
    struct Case {
        const char* what;
        Plist request;
        std::uint32_t type;
        std::uint64_t result;
    } cases[] = {
        {"unknown message", message("Reboot"), 8, 1},
        {"not a plist message", message("ListDevices"), 3, 1},
        {"connect to an unknown device",
         message("Connect").set("DeviceID", 77).set("PortNumber", htons(62078)), 8, 2},
        {"connect to a closed port",
         message("Connect").set("DeviceID", 1).set("PortNumber", htons(1234)), 8, 3},
        {"pair record of an unknown device",
         message("ReadPairRecord").set("PairRecordID", "../../etc"), 8, 2},
        {"pair record that is not one",
         message("SavePairRecord")
             .set("PairRecordID", SimulatorProcess::sampleUdid())
             .set("PairRecordData", std::span<const std::uint8_t>(bytes("junk"))),
         8, 1},
    };
    // Each case uses a fresh connection and checks only the Number field of the reply.
    for (const auto& c : cases) {
        const Socket s = connect();
        ASSERT_TRUE(sendMessage(s, c.request, c.type)) << c.what;
        EXPECT_EQ(readMessage(s).uint("Number"), c.result) << c.what;
    }

    {  // A name with a NUL byte inside counts as no name.
        const Socket s = connect();
        std::string xml =
            message("ReadPairRecord").set("PairRecordID", SimulatorProcess::sampleUdid()).toXml();
        // Overwrites the first character of the first "4D5E" in the XML with a NUL, inside the
        // record id; the reply, 2, matches the unknown-device case above.
        xml[xml.find("4D5E")] = '\0';
        ASSERT_TRUE(s.sendAll(encodeUsbmuxMessage(7, xml)));
        EXPECT_EQ(readMessage(s).uint("Number"), 2u);
    }
    {  // A message cut short, then the client vanishes.
        const Socket s = connect();
        auto packet = encodeUsbmuxMessage(1, message("ListDevices").toXml());
        // Keeps the 16-byte header and 14 bytes of payload, then the socket closes at the end of
        // the block.
        packet.resize(30);
        s.sendAll(packet);
    }
    {  // A length no message can have: the stream is given up.
        const Socket s = connect();
        std::vector<std::uint8_t> header;
        // A header whose length is 0x7fffffff: the simulator must close this connection rather
        // than wait for that much data.
        for (std::uint32_t v : {0x7fffffffu, 1u, 8u, 1u})
            putLe32(header, v);
        s.sendAll(header);
        EXPECT_TRUE(closedByPeer(s));
    }
    {  // Lockdown: a frame that is no plist gets an answer, an absurd length ends the link.
        const Socket s = connect();
        // Number 0 means the connection to port 62078 was made; after that the socket carries
        // length-prefixed lockdown frames.
        sendMessage(s, message("Connect").set("DeviceID", 1).set("PortNumber", htons(62078)));
        ASSERT_EQ(readMessage(s).uint("Number"), 0u);
        ASSERT_TRUE(s.sendAll(encodeFrame(bytes("garbage"))));
        std::array<std::uint8_t, 4> prefix{};
        ASSERT_TRUE(s.waitReadable(10000) && s.recvExact(prefix));
        // Reads the reply frame whose length the four-byte prefix gives.
        std::vector<std::uint8_t> payload(*decodeFrameLength(prefix));
        ASSERT_TRUE(s.recvExact(payload));
        EXPECT_EQ(Plist::parse(payload).string("Error"), "InvalidRequest");
        // The all-ones prefix, which decodeFrameLength refuses above, must end the link.
        ASSERT_TRUE(s.sendAll(std::vector<std::uint8_t>{0xff, 0xff, 0xff, 0xff}));
        EXPECT_TRUE(closedByPeer(s));
    }
    // After every broken client, a new connection must still list exactly one device, and the
    // process must report itself ok.
    const Socket s = connect();
    ASSERT_TRUE(sendMessage(s, message("ListDevices")));
    EXPECT_EQ(readMessage(s).child("DeviceList").size(), 1u);
    EXPECT_TRUE(sim_.ok("list"));
}

}  // namespace
}  // namespace quillo::devicesim::test
