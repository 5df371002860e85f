// The stand-in store serves the sample data to curl as a reference client: packages with and
// without ranges, two-part packages that decode to valid archives, the catalogue and the app
// information with their faults.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zip.h>

#include <cstdio>
#include <string>

#include "Json.h"
#include "PackageBuilder.h"
#include "PartScrambler.h"
#include "StoreDescription.h"
#include "TestFiles.h"
#include "storesim/StoreSimSuite.h"

namespace {

using namespace quillo::storesim;

// Runs a shell command; returns its exit status and what it wrote to standard output.
std::pair<int, std::string> RunCommand(const std::string& command) {
    // popen runs the command through the shell; only its standard output is read, so callers add
    // 2>&1 when they need errors.
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[65536];
    // Reads in 64 KiB chunks until EOF; a null pipe skips the loop and leaves the output empty.
    for (size_t n; pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, n);
    }
    int status = pipe != nullptr ? pclose(pipe) : -1;
    // A failed popen (-1) or a command ended by a signal reports -1 instead of an exit code.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Runs curl with `arguments` (already quoted) and returns what it wrote to standard output.
std::string Curl(const std::string& arguments) {
    // -s drops the progress meter from the output, and --max-time 30 makes a stalled server fail
    // the call instead of hanging the test.
    return RunCommand("curl -s --max-time 30 " + arguments).second;
}

// Single quotes keep URLs containing & and ? one shell argument.
std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// The text of one entry of a zip archive held in memory; none when the archive is not valid.
std::optional<std::string> ZipEntry(const std::string& archiveBytes, const std::string& name) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(archiveBytes.data(), archiveBytes.size(), 0, &error);
    zip_t* archive =
        source ? zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr) {
        zip_source_free(source);
        return std::nullopt;
    }
    std::optional<std::string> content;
    zip_stat_t stat;
    if (zip_stat(archive, name.c_str(), 0, &stat) == 0) {
        zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
        std::string text(stat.size, '\0');
        // Content is set only when the full stat.size bytes were read; a short read leaves the
        // result empty.
        if (file != nullptr &&
            zip_fread(file, text.data(), stat.size) == static_cast<zip_int64_t>(stat.size)) {
            content = text;
        }
        zip_fclose(file);
    }
    // zip_discard closes the archive without writing and releases the source it took over on open.
    zip_discard(archive);
    return content;
}

class StoreSimTest : public StoreSimSuite<StoreSimTest> {
public:
    // The sample store description under the source tree that the store simulator serves.
    static std::string StoreData() { return QUILLO_SOURCE_DIR "/sim/samples/store.json"; }
};

TEST_F(StoreSimTest, CurlFetchesPackagesWithAndWithoutRanges) {
    const StorePackage* chess = store_->FindPackage("com.quillo.demo.chess");
    ASSERT_NE(chess, nullptr);
    std::string served = test_files::ReadFile(chess->first.diskPath);
    ASSERT_EQ(served.size(), chess->first.size);
    // The package URL demands this cookie; the same URL without it gets 403 below.
    std::string cookie = "-H " + Quote("Cookie: " + chess->head) + " ";

    std::string whole = Curl(cookie + Quote(chess->first.url));
    EXPECT_TRUE(whole == served) << whole.size() << " bytes";
    // Curl ranges are inclusive, so 1000-1999 is 1000 bytes starting at offset 1000.
    std::string part = Curl(cookie + "-r 1000-1999 " + Quote(chess->first.url));
    EXPECT_TRUE(part == served.substr(1000, 1000)) << part.size() << " bytes";
    // A suffix range: the last 100 bytes of the file.
    std::string tail = Curl(cookie + "-r -100 " + Quote(chess->first.url));
    EXPECT_TRUE(tail == served.substr(served.size() - 100)) << tail.size() << " bytes";

    // HEAD must report the full file length, not a range.
    std::string head = Curl("-I " + cookie + Quote(chess->first.url));
    EXPECT_NE(head.find("Content-Length: " + std::to_string(served.size()) + "\r\n"),
              std::string::npos);
    EXPECT_EQ(Curl("-o /dev/null -w '%{http_code}' " + Quote(chess->first.url)), "403");
    // A start far past the end of the file must yield 416.
    EXPECT_EQ(Curl("-o /dev/null -w '%{http_code}' " + cookie + "-r 99999999- " +
                   Quote(chess->first.url)),
              "416");

    auto ranges = store_->Requests("/pkg/");
    ASSERT_GE(ranges.size(), 2u);
    // Requests are listed in arrival order; index 0 is the whole fetch with no Range header, and
    // index 1 is the 1000-1999 fetch.
    EXPECT_EQ(ranges[1].range, "bytes=1000-1999");
}

TEST_F(StoreSimTest, TwoPartPackagesDecodeToValidArchives) {
    const char* const twoPartApps[] = {"com.quillo.demo.notes", "com.quillo.demo.weather"};
    for (const char* bundleId : twoPartApps) {
        SCOPED_TRACE(bundleId);
        const StorePackage* app = store_->FindPackage(bundleId);
        ASSERT_TRUE(app != nullptr && app->twoParts);
        std::string first =
            Curl("-H " + Quote("Cookie: " + app->head) + " " + Quote(app->first.url));
        // The second part is fetched without the cookie.
        std::string second = Curl(Quote(app->second.url));
        ASSERT_EQ(second.size(), app->second.size);

        // The served second part is no archive until its head and tail blocks are restored.
        EXPECT_FALSE(ZipEntry(second, "iTunesMetadata.plist"));
        std::optional<std::string> plain = UnscramblePart(second);
        ASSERT_TRUE(plain);
        // Unscrambling removes exactly 26 bytes.
        EXPECT_EQ(plain->size(), second.size() - 26);
        // The bundle prefix is 16 characters, so com.quillo.demo.notes gives Payload/notes.app/,
        // and uppercasing index 8 turns it into Payload/Notes.app/.
        std::string appFolder = "Payload/" + std::string(bundleId).substr(16) + ".app/";
        appFolder[8] = static_cast<char>(std::toupper(appFolder[8]));
        auto newEntitlements = ZipEntry(*plain, appFolder + "archived-expanded-entitlements.xcent");
        ASSERT_TRUE(newEntitlements);
        EXPECT_NE(
            newEntitlements->find("<string>NEWTEAM002." + std::string(bundleId) + "</string>"),
            std::string::npos);
        auto oldEntitlements = ZipEntry(first, appFolder + "archived-expanded-entitlements.xcent");
        ASSERT_TRUE(oldEntitlements);
        // The first part carries the unsigned identifier prefix, while the decoded second part is
        // signed with the NEWTEAM002 identifier.
        EXPECT_NE(oldEntitlements->find(PackageBuilder::kUnsignedIdentifierPrefix),
                  std::string::npos);
        EXPECT_TRUE(ZipEntry(first, "iTunesMetadata.plist"));
        EXPECT_TRUE(ZipEntry(first, appFolder + "Info.plist"));
    }
}

TEST_F(StoreSimTest, AppInformationNamesThePackagesAsServed) {
    const StorePackage* notes = store_->FindPackage("com.quillo.demo.notes");
    ASSERT_NE(notes, nullptr);
    // The id is appended to the info URL, followed by a time parameter.
    std::string info = Curl(Quote(store_->InfoUrl() + std::to_string(notes->id) + "&time=12"));
    std::string error;
    auto document = JsonDocument::Parse(info, &error);
    ASSERT_TRUE(document) << info;
    const json_value& root = document->Root();
    EXPECT_EQ(JsonInteger(root, "state"), 1);
    EXPECT_EQ(JsonString(root, "url"), notes->first.url);
    // Both checksums must match the files on disk exactly as they were served.
    EXPECT_EQ(JsonString(root, "md5"), FileMd5(notes->first.diskPath));
    EXPECT_EQ(JsonString(root, "diffUrl"), notes->second.url);
    EXPECT_EQ(JsonString(root, "diffMd5"), FileMd5(notes->second.diskPath));
    EXPECT_EQ(JsonString(root, "head"), notes->head);
    EXPECT_EQ(JsonString(root, "bundleId"), "com.quillo.demo.notes");
    EXPECT_EQ(JsonString(root, "version"), "2.2.0");
    EXPECT_TRUE(JsonString(root, "type") && JsonString(root, "iconUrl"));
    // The first closing brace being the last character proves the answer has no nested objects.
    EXPECT_EQ(info.find('}'), info.size() - 1) << "a flat object";
    // The store app is also served under the placeholder id of a store app not installed.
    EXPECT_NE(Curl(Quote(store_->InfoUrl() + "-1000000&time=1")).find("\"com.quillo.app\""),
              std::string::npos);
}

TEST_F(StoreSimTest, AppInformationFaults) {
    struct Case {
        const char* fault;
        const char* expected;  // text the answer (with its header) must contain
    } const cases[] = {
        {R"({"kind":"infoState","status":2,"app":1002})", "{\"state\":2,"},
        {R"({"kind":"infoState","status":3,"app":1002})", "{\"state\":3,"},
        {R"({"kind":"status","status":404,"path":"/ginfo"})", "HTTP/1.1 404"},
        {R"({"kind":"contentLengthLast","path":"/ginfo"})", "\r\nContent-Length: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Reset clears the previous case's fault, so each case sees only its own.
        ASSERT_TRUE(store_->Reset());
        ASSERT_TRUE(store_->AddFault(c.fault));
        std::string answer = Curl("-i " + Quote(store_->InfoUrl() + "1002&time=1"));
        EXPECT_NE(answer.find(c.expected), std::string::npos) << answer;
    }
    // With the length as the last header line, nothing follows it but the blank line.
    std::string answer = Curl("-i " + Quote(store_->InfoUrl() + "1002&time=1"));
    size_t length = answer.find("\r\nContent-Length: ");
    // Skipping two characters past the start of the Content-Length line finds the end of that
    // line, which must also begin the blank line that closes the headers.
    EXPECT_EQ(answer.find("\r\n", length + 2), answer.find("\r\n\r\n"));

    ASSERT_TRUE(store_->Reset());
    ASSERT_TRUE(store_->AddFault(R"({"kind":"infoMalformed","app":1002})"));
    std::string malformed = Curl(Quote(store_->InfoUrl() + "1002&time=1"));
    EXPECT_EQ(malformed.find('}'), std::string::npos);
    // The malformed fault names app 1002 only, so app 1003 still gets a complete object.
    EXPECT_EQ(Curl(Quote(store_->InfoUrl() + "1003&time=1")).back(), '}');
}

TEST_F(StoreSimTest, CatalogueListsKnownAppsOnceInTheAskedOrder) {
    std::string body =
        R"(bids={"dateArray":[{"bid":"com.quillo.demo.maps","state":0},)"
        R"({"bid":"com.example.unknown.tool","state":0},{"bid":"com.quillo.demo.camera","state":1},)"
        R"({"bid":"com.quillo.demo.notes","state":1},{"bid":"com.quillo.demo.maps","state":0}]})";
    // The request asks for maps twice, an unknown bundle, camera and notes; the answer must hold
    // only maps and notes, in the order asked.
    std::string answer = Curl("--data-binary " + Quote(body) + " " + Quote(store_->CatalogueUrl()));
    std::string error;
    auto document = JsonDocument::Parse(answer, &error);
    ASSERT_TRUE(document && document->Root().type == json_array) << answer;
    const auto& list = document->Root().u.array;
    ASSERT_EQ(list.length, 2u);
    EXPECT_EQ(JsonString(*list.values[0], "bundleId"), "com.quillo.demo.maps");
    EXPECT_EQ(JsonString(*list.values[1], "bundleId"), "com.quillo.demo.notes");
    EXPECT_EQ(JsonInteger(*list.values[1], "id"), 1001);
    EXPECT_EQ(JsonString(*list.values[1], "safeCode"), "NEWTEAM002.com.quillo.demo.notes");
    EXPECT_EQ(JsonInteger(*list.values[1], "type"), 1);

    auto received = store_->Requests("/web/app/listByBids");
    ASSERT_EQ(received.size(), 1u);
    // The body is recorded exactly as sent, before any parsing.
    EXPECT_EQ(received[0].body, body);
    // A bids value that is not the expected JSON must yield 400.
    EXPECT_EQ(Curl("-o /dev/null -w '%{http_code}' --data-binary 'bids=nonsense' " +
                   Quote(store_->CatalogueUrl())),
              "400");
}

TEST_F(StoreSimTest, StatisticsRequestsAreRecordedAsReceived) {
    std::string target = "/rk.js?p=t:2026-12-15%2002:16:49,d:ABC,k:QuilloHelperPC&a=Start";
    EXPECT_EQ(Curl(Quote(store_->BaseUrl() + target)), "ok");
    auto events = store_->Requests("/rk.js");
    ASSERT_EQ(events.size(), 1u);
    // The target is recorded verbatim, percent escapes included.
    EXPECT_EQ(events[0].target, target);
}

TEST_F(StoreSimTest, ControlEndpointRefusesBadFaults) {
    const char* const bad[] = {
        R"({"kind":"explode"})",
        R"({"kind":"status","status":42})",
        R"({"kind":"redirect","status":200})",
        R"({"kind":"infoState","status":1})",
        R"({"kind":"bandwidth"})",
        R"([{"kind":"close"},{"kind":"nope"}])",
        "not json",
    };
    for (const char* fault : bad) {
        SCOPED_TRACE(fault);
        EXPECT_FALSE(store_->AddFault(fault));
    }
    // A valid array of faults is accepted.
    EXPECT_TRUE(store_->AddFault(R"([{"kind":"close","afterBytes":10},{"kind":"ignoreRanges"}])"));
}

// Unknown options, missing values and bad numbers end in the usage message and status 1.
TEST(StoreSimProgram, RefusesBadCommandLines) {
    // Cases: no arguments, --data without its value, a misspelt option, a port with trailing
    // letters, a port above 65535, and a stray positional argument.
    for (const char* arguments : {"", "--data", "--data x --prot 1", "--data x --port 80a",
                                  "--data x --port 70000", "--data x extra"}) {
        auto [status, errors] =
            RunCommand(Quote(QUILLO_BIN_DIR "/quillo-store-sim") + " " + arguments + " 2>&1");
        EXPECT_EQ(status, 1) << arguments;
        EXPECT_NE(errors.find("usage:"), std::string::npos) << arguments;
    }
}

TEST(StoreDescription, RefusesDataItCannotServe) {
    // Each description is refused: no apps, a missing id, a bundle id containing a path or a
    // space, a repeated id, three package parts, a slash in the version, and an unknown fault
    // kind.
    const char* const bad[] = {
        "{}",
        R"({"apps":[{"bundleId":"a.b"}]})",
        R"({"apps":[{"id":1,"bundleId":"../etc"}]})",
        R"({"apps":[{"id":1,"bundleId":"a b"}]})",
        R"({"apps":[{"id":1,"bundleId":"a.b"},{"id":1,"bundleId":"c.d"}]})",
        R"({"apps":[{"id":1,"bundleId":"a.b","package":{"parts":3}}]})",
        R"({"apps":[{"id":1,"bundleId":"a.b","version":"1/2"}]})",
        R"({"apps":[],"faults":[{"kind":"x"}]})",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(StoreDescription::Parse(text, &error));
        // A refusal must always come with an error message.
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    auto description = StoreDescription::Parse(
        R"({"apps":[{"id":7,"bundleId":"com.x.big","package":{"sizeMiB":64,"parts":2}}]})", &error);
    ASSERT_TRUE(description) << error;
    // sizeMiB is multiplied out, so 64 becomes 64 << 20 = 67108864 bytes.
    EXPECT_EQ(description->apps[0].package.bytes, 64u << 20);
    // With no signing given, the expected identifier is NEWTEAM002 followed by the bundle id, and
    // the executable is Big, from the last part of the bundle id.
    EXPECT_EQ(description->apps[0].signingId, "NEWTEAM002.com.x.big");
    EXPECT_EQ(description->apps[0].executable, "Big");
}

TEST(PartScrambler, RestoresThePlainBytes) {
    std::string plain;
    for (int i = 0; i < 300; ++i) {
        // i * 7 truncated to char gives 300 varied bytes.
        plain.push_back(static_cast<char>(i * 7));
    }
    for (size_t size : {26u, 27u, 300u}) {
        SCOPED_TRACE(size);
        // The served form is always 26 bytes longer than the plain one, and its first 13 bytes
        // must differ from the plain bytes.
        std::string served = ScramblePart(plain.substr(0, size), 5);
        ASSERT_EQ(served.size(), size + 26);
        EXPECT_NE(served.substr(0, 13), plain.substr(0, 13));
        EXPECT_EQ(UnscramblePart(served), plain.substr(0, size));
    }
    // A 51-byte input is refused while a 52-byte one decodes, so 52 is the shortest served part
    // the test expects UnscramblePart to accept.
    EXPECT_FALSE(UnscramblePart(std::string(51, 'x')));
    EXPECT_EQ(UnscramblePart(std::string(52, 'x')), std::string(26, '\0'));
}

}  // namespace
