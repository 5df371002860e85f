// Reading the install options' entries from IPA archives built on the fly with libzip.
#include "device/IpaArchive.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A zip archive in a temporary file with the given entries, in order; opened for reading.
class TestArchive {
public:
    // mkstemp only reserves a unique name: the empty file is closed at once, and libzip then
    // writes the archive over it. Entries whose name ends in '/' become directory entries with no
    // content; every other entry takes its bytes from a buffer. The archive is closed and then
    // reopened read-only, so each test reads a finished archive.
    explicit TestArchive(const Entries& entries) {
        char pattern[] = "/tmp/quillo-ipa-XXXXXX";
        const int fd = mkstemp(pattern);
        close(fd);
        path_ = pattern;
        int error = 0;
        // ZIP_TRUNCATE tells libzip to ignore whatever the file already holds and to start an
        // empty archive in it.
        zip_t* writer = zip_open(path_.c_str(), ZIP_TRUNCATE, &error);
        for (const auto& [name, content] : entries) {
            if (!name.empty() && name.back() == '/') {
                zip_dir_add(writer, name.c_str(), ZIP_FL_ENC_UTF_8);
                continue;
            }
            // With freep set to 0, libzip neither copies nor frees these bytes. It reads them only
            // at zip_close, so `entries` must stay alive until the constructor ends.
            zip_source_t* source = zip_source_buffer(writer, content.data(), content.size(), 0);
            zip_file_add(writer, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        }
        // Entries are written in the order they were added, and the FindAppDirectory cases depend
        // on that order.
        zip_close(writer);
        archive_ = zip_open(path_.c_str(), ZIP_RDONLY, &error);
    }
    // zip_discard closes the read-only handle without writing anything, and unlink removes the
    // temporary file.
    ~TestArchive() {
        if (archive_ != nullptr) {
            zip_discard(archive_);
        }
        unlink(path_.c_str());
    }
    zip_t* get() const { return archive_; }

private:
    std::string path_;
    zip_t* archive_ = nullptr;
};

// A minimal Info.plist with CFBundleExecutable set to Foo. It is used as XML and is also converted
// to binary.
const char kInfoXml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
    "<key>CFBundleExecutable</key><string>Foo</string></dict></plist>";

// The cases show that the result is the first Payload/<name>.app/ folder in entry order. A bare
// "Payload/" entry is skipped, A.app wins over a later B.app, and entries outside Payload or with
// no .app folder give "".
TEST(FindAppDirectory, TakesTheFolderOfTheFirstPayloadEntry) {
    const struct {
        Entries entries;
        const char* expected;
    } cases[] = {
        {{{"Payload/Foo.app/", ""}, {"Payload/Foo.app/Info.plist", "x"}}, "Payload/Foo.app/"},
        {{{"iTunesMetadata.plist", "m"}, {"Payload/Bar.app/Info.plist", "x"}}, "Payload/Bar.app/"},
        {{{"Payload/", ""}, {"Payload/A.app/x", "1"}, {"Payload/B.app/y", "2"}}, "Payload/A.app/"},
        {{{"Other/Foo.app/Info.plist", "x"}}, ""},
        {{{"Payload/", ""}}, ""},
    };
    for (const auto& c : cases) {
        TestArchive archive(c.entries);
        ASSERT_NE(archive.get(), nullptr);
        // The first entry's name identifies the case that failed.
        EXPECT_EQ(FindAppDirectory(archive.get()), c.expected) << c.entries.front().first;
    }
}

// The limit is inclusive. An entry of exactly kMaxZipEntryBytes is read, one byte more returns -3,
// and a name not in the archive returns -1.
TEST(ReadZipEntry, ReadsWholeEntriesUpToTheLimit) {
    const std::string atLimit(kMaxZipEntryBytes, 'a');
    const std::string overLimit(kMaxZipEntryBytes + 1, 'b');
    TestArchive archive(
        {{"small", "hello"}, {"empty", ""}, {"limit", atLimit}, {"over", overLimit}});
    const struct {
        const char* name;
        int result;
        size_t size;
    } cases[] = {
        {"small", 0, 5}, {"empty", 0, 0},    {"limit", 0, kMaxZipEntryBytes},
        {"over", -3, 0}, {"missing", -1, 0},
    };
    for (const auto& c : cases) {
        std::vector<char> bytes;
        EXPECT_EQ(ReadZipEntry(archive.get(), c.name, bytes), c.result) << c.name;
        // Each case starts with an empty vector, and on failure it stays empty, so no partial
        // content is handed back.
        EXPECT_EQ(bytes.size(), c.size) << c.name;
    }
    // The loop checked only sizes, so one read is compared byte for byte.
    std::vector<char> bytes;
    ReadZipEntry(archive.get(), "small", bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello");
}

TEST(ReadBundleExecutable, ReadsXmlAndBinaryInfoPlists) {
    // Subtracting 1 from sizeof drops the string's terminating NUL, which is not part of the
    // plist.
    const std::vector<char> xml(kInfoXml, kInfoXml + sizeof kInfoXml - 1);
    EXPECT_EQ(ReadBundleExecutable(xml), "Foo");

    plist_t dict = nullptr;
    plist_from_xml(kInfoXml, sizeof kInfoXml - 1, &dict);
    char* binary = nullptr;
    uint32_t length = 0;
    // plist_to_bin allocates the buffer with malloc, so it is released with free once the test has
    // copied it into a vector.
    plist_to_bin(dict, &binary, &length);
    plist_free(dict);
    EXPECT_EQ(ReadBundleExecutable(std::vector<char>(binary, binary + length)), "Foo");
    free(binary);

    const std::string noExecutable =
        "<plist version=\"1.0\"><dict><key>CFBundleName</key><string>x</string></dict></plist>";
    const std::string wrongType =
        "<plist version=\"1.0\"><dict><key>CFBundleExecutable</key><true/></dict></plist>";
    // Each input must give "": a missing key, a non-string value, a binary header followed by
    // garbage, plain text, and empty input.
    for (const std::string& text : {noExecutable, wrongType, std::string("bplist00garbage"),
                                    std::string("not a plist"), std::string()}) {
        EXPECT_EQ(ReadBundleExecutable(std::vector<char>(text.begin(), text.end())), "") << text;
    }
}

// A package counts as usable only with all of these: a folder ending in .app, an Info.plist in it
// with a CFBundleIdentifier, and an entry named by CFBundleExecutable in that same folder. Each
// failing case removes one of them.
TEST(ReadPackageApp, NeedsTheAppFolderItsBundleIdAndItsExecutable) {
    const std::string info =
        "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.example.foo"
        "</string><key>CFBundleExecutable</key><string>Foo</string><key>CFBundleDisplayName"
        "</key><string>Foo 富</string><key>CFBundleVersion</key><string>3.1</string></dict>"
        "</plist>";
    const std::string noId =
        "<plist version=\"1.0\"><dict><key>CFBundleExecutable</key><string>Foo</string>"
        "</dict></plist>";
    const struct {
        Entries entries;
        bool usable;
    } cases[] = {
        {{{"Payload/Foo.app/Info.plist", info}, {"Payload/Foo.app/Foo", "x"}}, true},
        {{{"Payload/Foo.app/Info.plist", info}}, false},
        {{{"Payload/Foo.app/Info.plist", noId}, {"Payload/Foo.app/Foo", "x"}}, false},
        {{{"Payload/Foo/Info.plist", info}, {"Payload/Foo/Foo", "x"}}, false},
        {{{"Payload/Foo.app/Foo", "x"}}, false},
    };
    for (const auto& c : cases) {
        TestArchive archive(c.entries);
        std::string problem;
        const std::optional<PackageApp> package = ReadPackageApp(archive.get(), problem);
        // `problem` is printed so that a failure shows the reason ReadPackageApp gave.
        EXPECT_EQ(package.has_value(), c.usable) << c.entries.front().first << ": " << problem;
        if (package) {
            EXPECT_EQ(package->app.bundleId, "com.example.foo");
            // The display name keeps its non-ASCII UTF-8 text unchanged.
            EXPECT_EQ(package->app.displayName, "Foo 富");
            EXPECT_EQ(package->app.version, "3.1");
            EXPECT_EQ(package->executable, "Foo");
        }
    }
}

}  // namespace
