// The resume log: the segment plan, the 116-byte format, and which logs a part may resume
// from. Real files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DownloadLog.h"
#include "FileMd5.h"

#include "TestFiles.h"

namespace {

using test_files::ReadFile;
using test_files::WriteFile;

constexpr uint32_t kMiB = 1024 * 1024;
// An expected MD5 in lower-case hex, 32 characters; the log keeps it as given in bytes 32 to 63.
const std::string kMd5 = "0123456789abcdef0123456789abcdef";

class DownloadLogTest : public testing::Test {
protected:
    void SetUp() override { part_ = folder_ + "/app_1.0.ipa"; }
    // access follows links, so a dangling link counts as absent.
    bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

    // A part of `size` bytes whose first `done` bytes were written by slot 0, with its log.
    DlFileInfo ResumablePart(uint32_t size, uint32_t done) {
        DlFileInfo info;
        EXPECT_EQ(InitDlFileInfo(&info, part_.c_str(), kMd5.c_str(), size), 0);
        // dltotalbytes must agree with the slots' progress, or RefreshLogfile refuses to write.
        info.record.seg[0].cur = done;
        info.record.dltotalbytes = done;
        EXPECT_EQ(RefreshLogfile(&info), 0);
        // The data file is written at full size, so it matches what the log plans.
        WriteFile(info.cdlPath, std::string(size, 'x'));
        return info;
    }

    test_files::TemporaryFolder scratch_{"quillo-dllog"};
    std::string folder_ = scratch_.path().string();
    std::string part_;
};

// Five slots of 1 MiB are planned from offset 0. Slots past the end are empty spans at the file
// size, and nextOffset is where unplanned data begins. With 3 MiB + 1 bytes, slot 3 holds the last
// byte, slot 4 is empty and nothing is left. With 7 MiB, 2 MiB remain from 5 MiB onward.
TEST_F(DownloadLogTest, SegmentPlanCutsTheFileIntoMebibytes) {
    struct Case {
        uint32_t size;
        std::vector<SegmentSpan> slots;
        uint32_t next;
    };
    const Case cases[] = {
        {3 * kMiB + 1,
         {{0, kMiB},
          {kMiB, 2 * kMiB},
          {2 * kMiB, 3 * kMiB},
          {3 * kMiB, 3 * kMiB + 1},
          {3 * kMiB + 1, 3 * kMiB + 1}},
         3 * kMiB + 1},
        {kMiB, {{0, kMiB}, {kMiB, kMiB}, {kMiB, kMiB}, {kMiB, kMiB}, {kMiB, kMiB}}, kMiB},
        {7 * kMiB,
         {{0, kMiB},
          {kMiB, 2 * kMiB},
          {2 * kMiB, 3 * kMiB},
          {3 * kMiB, 4 * kMiB},
          {4 * kMiB, 5 * kMiB}},
         5 * kMiB},
    };
    for (const Case& c : cases) {
        DlFileInfo info;
        ASSERT_EQ(InitDlFileInfo(&info, part_.c_str(), nullptr, c.size), 0);
        EXPECT_EQ(info.record.segsize, kMiB);
        EXPECT_EQ(info.record.filesize, c.size);
        EXPECT_EQ(info.nextOffset, c.next) << c.size;
        for (int i = 0; i < kSlotCount; ++i) {
            EXPECT_EQ(info.record.seg[i].cur, c.slots[i].cur) << c.size << " slot " << i;
            EXPECT_EQ(info.record.seg[i].end, c.slots[i].end) << c.size << " slot " << i;
        }
    }
}

// For 6 MiB + 10 bytes the slots cover 5 MiB. The next span is the sixth MiB, then the 10-byte
// tail. Once nothing is left, a return of 1 gives an empty span at the file size.
TEST_F(DownloadLogTest, NextSegmentHandsOutTheRestThenTheEmptyEnd) {
    DlFileInfo info;
    ASSERT_EQ(InitDlFileInfo(&info, part_.c_str(), nullptr, 6 * kMiB + 10), 0);
    SegmentSpan span;
    EXPECT_EQ(NextSegment(&info, &span), 0);
    EXPECT_EQ(span.cur, 5 * kMiB);
    EXPECT_EQ(span.end, 6 * kMiB);
    EXPECT_EQ(NextSegment(&info, &span), 0);
    EXPECT_EQ(span.end, 6 * kMiB + 10);
    EXPECT_EQ(NextSegment(&info, &span), 1);
    EXPECT_EQ(span.cur, 6 * kMiB + 10);
    EXPECT_EQ(span.end, 6 * kMiB + 10);
}

// The 116 bytes are: the lower-case hex MD5 of the rest, then the expected MD5, then little-endian
// words. filesize is at 64, segsize at 68, dltotalbytes at 72, and five cur/end pairs run from 76,
// eight bytes a slot, up to 116.
TEST_F(DownloadLogTest, LogIsTheRecordAfterTheLowerCaseMd5OfIt) {
    DlFileInfo info = ResumablePart(3 * kMiB + 1, 4096);
    std::string log = ReadFile(info.cdlogPath);
    ASSERT_EQ(log.size(), kLogFileBytes);
    EXPECT_EQ(log.substr(0, 32), Md5Hex(log.substr(32)));
    EXPECT_EQ(log.substr(32, 32), kMd5);
    // Assembles a little-endian 32-bit word from four bytes.
    auto word = [&](size_t at) {
        return uint32_t(uint8_t(log[at])) | uint32_t(uint8_t(log[at + 1])) << 8 |
               uint32_t(uint8_t(log[at + 2])) << 16 | uint32_t(uint8_t(log[at + 3])) << 24;
    };
    EXPECT_EQ(word(64), 3 * kMiB + 1);   // filesize
    EXPECT_EQ(word(68), kMiB);           // segsize
    EXPECT_EQ(word(72), 4096u);          // dltotalbytes
    EXPECT_EQ(word(76), 4096u);          // slot 0 cur
    EXPECT_EQ(word(80), kMiB);           // slot 0 end
    EXPECT_EQ(word(108), 3 * kMiB + 1);  // slot 4 cur: the empty fifth slot

    // Starting the same part again reads the log back: progress is restored, nothing is left to
    // plan and the data file is kept.
    DlFileInfo resumed;
    ASSERT_EQ(InitDlFileInfo(&resumed, part_.c_str(), kMd5.c_str(), 3 * kMiB + 1), 0);
    EXPECT_EQ(resumed.record.dltotalbytes, 4096u);
    EXPECT_EQ(resumed.record.seg[0].cur, 4096u);
    EXPECT_EQ(resumed.nextOffset, 3 * kMiB + 1);
    EXPECT_TRUE(Exists(resumed.cdlPath));
}

// Every damaged or foreign log makes the part start again from 0 with both files removed.
TEST_F(DownloadLogTest, DamagedOrForeignLogsRestartFromZero) {
    struct Case {
        const char* name;
        void (*damage)(std::string* log);
        const char* expectedMd5;
    };
    // Each case spoils a sound log in one way. The bit flip at 40 lands in the stored expected
    // MD5, so the header no longer matches. The last two cases rewrite the header, so only the
    // record's own checks can refuse them.
    const Case cases[] = {
        {"115 bytes", [](std::string* log) { log->pop_back(); }, kMd5.c_str()},
        {"117 bytes", [](std::string* log) { log->push_back('\0'); }, kMd5.c_str()},
        {"upper-case header",
         [](std::string* log) {
             for (size_t i = 0; i < 32; ++i) {
                 (*log)[i] = char(toupper((*log)[i]));
             }
         },
         kMd5.c_str()},
        {"broken record", [](std::string* log) { (*log)[40] ^= 1; }, kMd5.c_str()},
        {"another expected MD5", [](std::string*) {}, "ffffffffffffffffffffffffffffffff"},
        {"end below cur",
         [](std::string* log) {
             (*log)[76 + 2] = 0x20;  // slot 0 cur = 2 MiB, beyond its end of 1 MiB
             // The header is recomputed so the checksum holds and only the slot's range is wrong.
             log->replace(0, 32, Md5Hex(log->substr(32)));
         },
         kMd5.c_str()},
        {"segment size 0",
         [](std::string* log) {
             (*log)[68 + 2] = 0;
             // Byte 70 is the third byte of segsize, 0x00100000 stored as 00 00 10 00, so zeroing
             // it leaves 0.
             log->replace(0, 32, Md5Hex(log->substr(32)));
         },
         kMd5.c_str()},
    };
    for (const Case& c : cases) {
        DlFileInfo written = ResumablePart(3 * kMiB + 1, 4096);
        std::string log = ReadFile(written.cdlogPath);
        c.damage(&log);
        WriteFile(written.cdlogPath, log);
        DlFileInfo info;
        // Init still returns 0 for a refused log; the refusal shows only in the zeroed counts and
        // the removed files.
        ASSERT_EQ(InitDlFileInfo(&info, part_.c_str(), c.expectedMd5, 3 * kMiB + 1), 0) << c.name;
        EXPECT_EQ(info.record.dltotalbytes, 0u) << c.name;
        EXPECT_EQ(info.record.seg[0].cur, 0u) << c.name;
        EXPECT_FALSE(Exists(info.cdlPath)) << c.name;
        EXPECT_FALSE(Exists(info.cdlogPath)) << c.name;
    }
}

TEST_F(DownloadLogTest, LoadReportsWhyALogIsRefused) {
    DlFileInfo info = ResumablePart(2 * kMiB, 100);
    DownloadLogRecord record;
    EXPECT_EQ(LoadDownloadLogInfo(info.cdlogPath.c_str(), kMd5.c_str(), &record), 0);
    // A null expected MD5 skips that comparison; a different one gives -3, and a missing file
    // gives -1.
    EXPECT_EQ(LoadDownloadLogInfo(info.cdlogPath.c_str(), nullptr, &record), 0);
    EXPECT_EQ(
        LoadDownloadLogInfo(info.cdlogPath.c_str(), "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", &record),
        -3);
    EXPECT_EQ(LoadDownloadLogInfo((folder_ + "/missing").c_str(), nullptr, &record), -1);
}

TEST_F(DownloadLogTest, InconsistentCountsLeaveThePreviousLog) {
    DlFileInfo info = ResumablePart(2 * kMiB, 100);
    std::string before = ReadFile(info.cdlogPath);
    // The slots record 100 bytes but the total says 99, so the write is refused and the old log
    // stays byte for byte.
    info.record.dltotalbytes = 99;
    EXPECT_EQ(RefreshLogfile(&info), -1);
    EXPECT_EQ(ReadFile(info.cdlogPath), before);
}

TEST_F(DownloadLogTest, ExistingPartIsCompleteAndLeftoversGo) {
    WriteFile(part_, "done");
    WriteFile(part_ + ".cdl", "x");
    WriteFile(part_ + ".cdlog", "y");
    DlFileInfo info;
    // "done" is 4 bytes, the size asked for, so Init returns 1 and removes the leftover data file
    // and log while the part stays.
    EXPECT_EQ(InitDlFileInfo(&info, part_.c_str(), nullptr, 4), 1);
    EXPECT_FALSE(Exists(part_ + ".cdl"));
    EXPECT_FALSE(Exists(part_ + ".cdlog"));
    EXPECT_EQ(ReadFile(part_), "done");
}

// What sits at the part's name is taken as the finished part only when it is a plain file of
// the size the server gives (and the MD5, when given); a link or a stale file is replaced, a
// folder is refused. A link's target is never touched.
TEST_F(DownloadLogTest, OnlyAPlainFileOfTheServedSizeIsAFinishedPart) {
    const std::string outside = folder_ + "/outside.txt";
    const struct {
        const char* name;
        void (*place)(const std::string& path, const std::string& outside);
        uint32_t length;
        int result;
    } cases[] = {
        {"the part", [](const std::string& path, const std::string&) { WriteFile(path, "done"); },
         4, 1},
        {"a stale file of another size",
         [](const std::string& path, const std::string&) { WriteFile(path, "old!!"); }, 4, 0},
        {"a link to a file of the right size",
         [](const std::string& path, const std::string& target) {
             std::filesystem::create_symlink(target, path);
         },
         4, 0},
        {"a folder",
         [](const std::string& path, const std::string&) {
             std::filesystem::create_directory(path);
         },
         4, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all clears the previous case's file, link or folder.
        std::filesystem::remove_all(part_);
        WriteFile(outside, "keep");
        c.place(part_, outside);
        DlFileInfo info;
        EXPECT_EQ(InitDlFileInfo(&info, part_.c_str(), nullptr, c.length), c.result);
        if (c.result == 0) {
            // symlink_status looks at the name itself, so a link with a missing target would still
            // count as present.
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(part_)));
        }
        // outside is rewritten for every case; the link case must leave it unchanged.
        EXPECT_EQ(ReadFile(outside), "keep");
    }
}

// A log is resumed only over plain files, and only when it plans the size the server gives
// now: a planted link or a log of another size starts the part again, and nothing is written
// through the link.
TEST_F(DownloadLogTest, LinksAndForeignSizesAreNotResumed) {
    const std::string outside = folder_ + "/outside.bin";
    const struct {
        const char* name;
        uint32_t loggedSize;
        uint32_t servedSize;
        const char* linked;  // ".cdl" or ".cdlog" replaced by a link to an outside copy
    } cases[] = {
        {"a complete stub of a larger file", 1000, 300000, nullptr},
        {"a log of a larger file", 3 * kMiB, 2 * kMiB, nullptr},
        {"a linked data file", 2 * kMiB, 2 * kMiB, ".cdl"},
        {"a linked log", 2 * kMiB, 2 * kMiB, ".cdlog"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DlFileInfo written = ResumablePart(c.loggedSize, 0);
        // Every slot is marked fully received and the total matches, so on its own this log would
        // describe a finished part.
        written.record.seg = {};
        for (SegmentSpan& span : written.record.seg) {
            span.cur = span.end = c.loggedSize;  // everything logged as received
        }
        written.record.dltotalbytes = c.loggedSize;
        ASSERT_EQ(RefreshLogfile(&written), 0);
        if (c.linked != nullptr) {
            const std::string linked = part_ + c.linked;
            // The real file moves outside and a link to it takes its name.
            std::filesystem::rename(linked, outside);
            std::filesystem::create_symlink(outside, linked);
        }
        const std::string outsideBefore = Exists(outside) ? ReadFile(outside) : "";
        DlFileInfo info;
        // In every case the part is planned afresh at the served size, with nothing counted.
        ASSERT_EQ(InitDlFileInfo(&info, part_.c_str(), nullptr, c.servedSize), 0);
        EXPECT_EQ(info.record.filesize, c.servedSize);
        EXPECT_EQ(info.record.dltotalbytes, 0u);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(info.cdlPath)));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(info.cdlogPath)));
        EXPECT_EQ(Exists(outside) ? ReadFile(outside) : "", outsideBefore);
        std::filesystem::remove(outside);
    }
}

// The engine's files are private, and a link at a name being created is replaced.
TEST_F(DownloadLogTest, CreatedFilesArePrivateAndReplaceLinks) {
    const std::string outside = folder_ + "/outside.txt";
    WriteFile(outside, "keep");
    DlFileInfo info;
    ASSERT_EQ(InitDlFileInfo(&info, part_.c_str(), nullptr, 2 * kMiB), 0);
    // A link planted at the name where CreateMyFile will create the data file.
    std::filesystem::create_symlink(outside, info.cdlPath);
    const int fd = CreateMyFile(info.cdlPath.c_str(), 2 * kMiB);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(RefreshLogfile(&info), 0);
    for (const std::string& path : {info.cdlPath, info.cdlogPath}) {
        struct stat st {};
        // lstat reports the name itself, so a link would fail S_ISREG.
        ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    }
    EXPECT_EQ(ReadFile(outside), "keep");
}

TEST_F(DownloadLogTest, PathsLongerThan248CharactersAreRefused) {
    std::string path = folder_ + "/";
    // The path is exactly 249 characters, one past the limit; dropping one character gives 248,
    // which is accepted.
    path += std::string(249 - path.size(), 'a');
    DlFileInfo info;
    EXPECT_EQ(InitDlFileInfo(&info, path.c_str(), nullptr, 10), -1);
    path.pop_back();
    EXPECT_EQ(InitDlFileInfo(&info, path.c_str(), nullptr, 10), 0);
}

TEST_F(DownloadLogTest, CreatedFilesHaveTheirSizeReservedAndEndMarker) {
    std::string path = folder_ + "/sized.cdl";
    int fd = CreateMyFile(path.c_str(), 3 * kMiB + 1);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    // st_blocks counts 512-byte units, so this shows space was allocated rather than left sparse.
    EXPECT_GE(uint64_t(st.st_blocks) * 512, 3 * kMiB + 1) << "the blocks are reserved";
    close(fd);
    std::string bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), 3 * kMiB + 1);
    EXPECT_EQ(uint8_t(bytes.back()), kFileEndMarker);
    // A missing folder gives a negative result.
    EXPECT_LT(CreateMyFile((folder_ + "/no/such/folder").c_str(), 10), 0);
}

// A file larger than the space there is fails at creation and leaves nothing behind; a file
// size limit stands in for a full disk.
TEST_F(DownloadLogTest, FileThatDoesNotFitIsRefusedAtCreation) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    rlimit small = limit;
    // A file size limit of 1 MiB makes the 3 MiB file fail.
    small.rlim_cur = kMiB;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Ignoring SIGXFSZ makes the oversized write fail with an error instead of ending the process.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    std::string path = folder_ + "/toolarge.cdl";
    int fd = CreateMyFile(path.c_str(), 3 * kMiB);
    // The signal and the limit are restored before any check, so a failed check leaves the process
    // as it was.
    signal(SIGXFSZ, previous);
    setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_LT(fd, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
