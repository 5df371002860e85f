// Reading small PC files whole (marks, manifests, journals), against real files.
#include "PcFile.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using test_files::TemporaryFolder;
using test_files::WriteFile;

// Each pair of cases brackets a limit: a file exactly at the limit is read, and one byte over is
// refused. The sizes around multiples of 64 KiB (3 × 65536 + 5 = 196613) cover files larger than a
// single 64 KiB block.
TEST(PcFileTest, AFileIsReadWholeUpToItsLimit) {
    constexpr size_t kChunk = 64 * 1024;
    const struct {
        size_t bytes;
        size_t limit;
        bool read;
    } cases[] = {
        {0, 10, true},
        {10, 10, true},
        {11, 10, false},
        {3 * kChunk + 5, 3 * kChunk + 5, true},
        {3 * kChunk + 6, 3 * kChunk + 5, false},
        {kChunk, kChunk - 1, false},
        // A limit far beyond the machine's memory: the file is read as it is.
        {3 * kChunk + 5, size_t{1} << 40, true},
    };
    const TemporaryFolder folder;
    for (const auto& row : cases) {
        SCOPED_TRACE(std::to_string(row.bytes) + " bytes, limit " + std::to_string(row.limit));
        std::string content(row.bytes, 'x');
        // Every 997th byte gets a varying letter, so bytes that come back in the wrong place show
        // up as a mismatch. 997 does not divide 64 KiB, so the marks do not line up with block
        // boundaries.
        for (size_t i = 0; i < content.size(); i += 997) {
            content[i] = static_cast<char>('a' + i % 26);
        }
        const std::string path = folder.prefix() + "file";
        WriteFile(path, content);
        const std::optional<std::string> text = ReadPcFile(path, row.limit);
        ASSERT_EQ(text.has_value(), row.read);
        if (row.read) {
            EXPECT_EQ(*text, content);
        }
    }
}

// A symbolic link is refused even though the file it points to is readable directly.
TEST(PcFileTest, AMissingFileOrALinkIsNotRead) {
    const TemporaryFolder folder;
    WriteFile(folder.path() / "target", "mark");
    std::filesystem::create_symlink(folder.path() / "target", folder.path() / "link");
    EXPECT_EQ(ReadPcFile(folder.prefix() + "missing", 100), std::nullopt);
    EXPECT_EQ(ReadPcFile(folder.prefix() + "link", 100), std::nullopt);
    EXPECT_EQ(ReadPcFile(folder.prefix() + "target", 100), "mark");
}

}  // namespace
