// Checking and assembling finished parts: MD5 digests, restoring a served second part, and
// merging two zip archives entry by entry. Archives are made with Info-ZIP's zip and checked
// with unzip -t.
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FileMd5.h"
#include "PackagePost.h"

#include "TestFiles.h"

namespace {

using test_files::ReadFile;
using test_files::WriteFile;

// Each test gets its own temporary folder, and Path names files inside it, so tests never see each
// other's parts or packages.
class PackagePostTest : public testing::Test {
protected:
    std::string Path(const std::string& name) { return folder_ + "/" + name; }
    bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

    // A zip archive of `files` (name, content), made by the zip tool in the given order.
    std::string MakeZip(const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& files) {
        // The entries are written under a "<name>.d" folder and zip runs from inside it, so the
        // names stored in the archive are the relative entry names, in the order given.
        std::string source = Path(name + ".d");
        std::string list;
        for (const auto& [entry, content] : files) {
            WriteFile(source + "/" + entry, content);
            list += " '" + entry + "'";
        }
        std::string zip = Path(name);
        // -q keeps zip quiet and -X leaves out extra file attributes; a non-zero exit status fails
        // the test but still returns the path.
        std::string command = "cd '" + source + "' && zip -q -X '" + zip + "'" + list;
        EXPECT_EQ(std::system(command.c_str()), 0);
        return zip;
    }

    // Masks a plain zip the way the server serves a second part.
    std::string Scramble(const std::string& plain) {
        // The served form is the first 13 bytes XORed with 13 masks, then the masks, then the
        // untouched middle, then the last 13 bytes XORed, then the masks again, so `plain` needs
        // at least 26 bytes. For example, 300 plain bytes become 13+13+274+13+13 = 326 served
        // bytes.
        std::string served;
        auto block = [&](const std::string& data) {
            std::string masks;
            for (size_t i = 0; i < 13; ++i) {
                // Mask byte i is 0x5A + 7*i, cut to a char, and the same masks are used for both
                // ends.
                masks.push_back(char(0x5A + 7 * i));
            }
            std::string out = data;
            for (size_t i = 0; i < 13; ++i) {
                out[i] = char(out[i] ^ masks[i]);
            }
            return out + masks;
        };
        served = block(plain.substr(0, 13)) + plain.substr(13, plain.size() - 26) +
                 block(plain.substr(plain.size() - 13));
        return served;
    }

    // Entry names and contents of an archive, in order.
    std::vector<std::pair<std::string, std::string>> Entries(const std::string& zip) {
        std::vector<std::pair<std::string, std::string>> entries;
        unzFile archive = unzOpen(zip.c_str());
        EXPECT_NE(archive, nullptr);
        if (!archive) {
            return entries;
        }
        // Entries are walked in the archive's directory order until unzGoToNextFile reports there
        // are no more.
        for (int more = unzGoToFirstFile(archive); more == UNZ_OK;
             more = unzGoToNextFile(archive)) {
            char name[256];
            unz_file_info info;
            unzGetCurrentFileInfo(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0);
            // The buffer is sized from uncompressed_size, so a single read fills the whole entry.
            std::string content(info.uncompressed_size, '\0');
            unzOpenCurrentFile(archive);
            unzReadCurrentFile(archive, content.data(), unsigned(content.size()));
            unzCloseCurrentFile(archive);
            entries.emplace_back(name, content);
        }
        unzClose(archive);
        return entries;
    }

    // scratch_ is declared before folder_, so it is built first; folder_'s initializer reads its
    // path.
    test_files::TemporaryFolder scratch_{"quillo-post"};
    std::string folder_ = scratch_.path().string();
};

// "abc" has a well-known MD5. SameMd5 ignores letter case but not a differing digit, and a missing
// file gives -1.
TEST_F(PackagePostTest, Md5OfFilesAndLetterCase) {
    WriteFile(Path("abc"), "abc");
    std::string hex;
    ASSERT_EQ(FileMd5Hex(Path("abc").c_str(), &hex), 0);
    EXPECT_EQ(hex, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(SameMd5("900150983CD24FB0D6963F7D28E17F72", hex));
    EXPECT_FALSE(SameMd5("900150983cd24fb0d6963f7d28e17f73", hex));
    EXPECT_EQ(FileMd5Hex(Path("missing").c_str(), &hex), -1);

    Md5Digest pieces;
    // More than 3 MiB is fed in two pieces split at byte 1000, and the result must match the
    // one-shot Md5Hex of the same text.
    std::string text(3 * 1024 * 1024 + 1, 'q');
    pieces.Update(text.data(), 1000);
    pieces.Update(text.data() + 1000, text.size() - 1000);
    EXPECT_EQ(pieces.FinalHex(), Md5Hex(text));
}

TEST_F(PackagePostTest, DecodeRestoresTheMaskedEndsAndRefusesShortFiles) {
    std::string plain;
    // The bytes are i*31 cut to a char, so both masked ends and the middle hold varied values.
    for (int i = 0; i < 300; ++i) {
        plain.push_back(char(i * 31));
    }
    WriteFile(Path("p2.ipa"), Scramble(plain));
    ASSERT_EQ(decodeAuthFile(Path("p2.ipa").c_str(), Path("p2.zip").c_str()), 0);
    EXPECT_EQ(ReadFile(Path("p2.zip")), plain);

    // 51 bytes is one short of the smallest served form (26 plain plus 26 mask bytes), and an
    // empty file is refused too; neither may create an output file.
    for (size_t size : {51u, 0u}) {
        WriteFile(Path("short.ipa"), std::string(size, 'x'));
        EXPECT_EQ(decodeAuthFile(Path("short.ipa").c_str(), Path("short.zip").c_str()), -1);
        EXPECT_FALSE(Exists(Path("short.zip")));
    }
    // The middle is empty here, so the served file is just the two masked blocks.
    WriteFile(Path("exact.ipa"), Scramble(std::string(26, 'z')));  // 52 bytes served
    ASSERT_EQ(decodeAuthFile(Path("exact.ipa").c_str(), Path("exact.zip").c_str()), 0);
    EXPECT_EQ(ReadFile(Path("exact.zip")), std::string(26, 'z'));
}

TEST_F(PackagePostTest, SecondPartEntriesReplaceThoseOfTheFirst) {
    std::string big(200000, 'b');
    std::string first = MakeZip("p1.zip", {{"Payload/App.app/App", big},
                                           {"Payload/App.app/Info.plist", "old plist"},
                                           {"iTunesMetadata.plist", "meta"}});
    std::string second =
        MakeZip("p2.zip", {{"Payload/App.app/Info.plist", "new plist"},
                           {"Payload/App.app/_CodeSignature/CodeResources", "signature"}});
    // The first part is served as a plain zip and the second masked, as the download stores them.
    WriteFile(Path("app_p1.ipa"), ReadFile(first));
    WriteFile(Path("app_p2.ipa"), Scramble(ReadFile(second)));
    ASSERT_EQ(
        MergeParts(Path("app.ipa").c_str(), Path("app_p1.ipa").c_str(), Path("app_p2.ipa").c_str()),
        0);
    using Entry = std::pair<std::string, std::string>;
    // Entries of the first part that the second does not replace keep their order, and the second
    // part's entries follow in their own order.
    std::vector<Entry> expected = {
        {"Payload/App.app/App", big},
        {"iTunesMetadata.plist", "meta"},
        {"Payload/App.app/Info.plist", "new plist"},
        {"Payload/App.app/_CodeSignature/CodeResources", "signature"},
    };
    EXPECT_EQ(Entries(Path("app.ipa")), expected);
    // unzip -tqq tests every entry's CRC without printing and exits with 0 only when all of them
    // pass.
    std::string test = "unzip -tqq '" + Path("app.ipa") + "'";
    EXPECT_EQ(std::system(test.c_str()), 0);
    // A successful merge removes the first part and leaves no temporary file from unmasking the
    // second.
    EXPECT_FALSE(Exists(Path("app_p1.ipa")));
    EXPECT_FALSE(Exists(Path("app_p2.ipa.tmp")));
}

TEST_F(PackagePostTest, MergeFailuresKeepThePartsAndLeaveNoPackage) {
    // The first part is plain text, not an archive, so the merge has to fail.
    WriteFile(Path("app_p1.ipa"), "not a zip archive at all, just text that is long enough");
    std::string second = MakeZip("p2.zip", {{"a", "1"}});
    WriteFile(Path("app_p2.ipa"), Scramble(ReadFile(second)));
    EXPECT_NE(
        MergeParts(Path("app.ipa").c_str(), Path("app_p1.ipa").c_str(), Path("app_p2.ipa").c_str()),
        0);
    // On failure neither the package nor any .tmp file may remain, and both parts stay in place
    // for another try.
    EXPECT_FALSE(Exists(Path("app.ipa")));
    EXPECT_TRUE(Exists(Path("app_p1.ipa")));
    EXPECT_TRUE(Exists(Path("app_p2.ipa")));
    EXPECT_FALSE(Exists(Path("app_p2.ipa.tmp")));
    EXPECT_FALSE(Exists(Path("app.ipa.tmp")));
}

// A package already at the final name is kept only when it is the merge of the parts; a foreign
// or cut-off one (a merge that was interrupted) is built again, never trusted.
TEST_F(PackagePostTest, ExistingPackageIsKeptOnlyWhenItIsTheMerge) {
    std::string first = MakeZip("p1.zip", {{"a", "old a"}, {"b", "b"}});
    std::string second = MakeZip("p2.zip", {{"a", "new a"}});
    // Both parts are written again before every merge because a successful merge removes them.
    auto merge = [&] {
        WriteFile(Path("app_p1.ipa"), ReadFile(first));
        WriteFile(Path("app_p2.ipa"), Scramble(ReadFile(second)));
        return MergeParts(Path("app.ipa").c_str(), Path("app_p1.ipa").c_str(),
                          Path("app_p2.ipa").c_str());
    };
    ASSERT_EQ(merge(), 0);
    std::string whole = ReadFile(Path("app.ipa"));
    // The four existing files are the exact merge, the merge cut by 10 bytes, a short text and the
    // first part itself. Each one must end up as the exact merge.
    for (const std::string& existing :
         {whole, whole.substr(0, whole.size() - 10), std::string("finished"), ReadFile(first)}) {
        WriteFile(Path("app.ipa"), existing);
        EXPECT_EQ(merge(), 0);
        EXPECT_EQ(ReadFile(Path("app.ipa")), whole);
        for (const char* leftover : {"app_p1.ipa", "app_p2.ipa", "app_p2.ipa.tmp", "app.ipa.tmp"}) {
            EXPECT_FALSE(Exists(Path(leftover))) << leftover;
        }
    }
}

}  // namespace
