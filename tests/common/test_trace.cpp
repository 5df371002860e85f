// Trace output: truncation, verbatim percent signs, whole lines under concurrency.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/Trace.h"

namespace {

// Redirects one standard descriptor into a temporary file for the life of the object.
class CapturedFd {
public:
    // The original descriptor is saved with dup, then the descriptor is redirected into a
    // temporary file with dup2.
    explicit CapturedFd(int fd) : fd_(fd), saved_(dup(fd)), file_(std::tmpfile()) {
        dup2(fileno(file_), fd_);
    }
    ~CapturedFd() {
        Restore();
        std::fclose(file_);
    }
    // The descriptor is restored before the file is read back from its start. Restore runs only
    // once, because saved_ becomes -1 afterwards, so the destructor does not restore it twice.
    std::string Text() {
        Restore();
        std::string text;
        std::rewind(file_);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
            text.append(buffer, n);
        }
        return text;
    }

private:
    void Restore() {
        if (saved_ >= 0) {
            dup2(saved_, fd_);
            close(saved_);
            saved_ = -1;
        }
    }
    int fd_;
    int saved_;
    FILE* file_;
};

// A 5000-character message is cut to 4094 characters on both streams, and the returned count is
// kTraceMaxChars.
TEST(Trace, LongMessagesAreCutAt4094Characters) {
    CapturedFd out(STDOUT_FILENO);
    CapturedFd err(STDERR_FILENO);
    std::string longText(5000, 'x');
    EXPECT_EQ(TraceLog("%s", longText.c_str()), kTraceMaxChars);
    EXPECT_EQ(out.Text(), std::string(4094, 'x'));
    EXPECT_EQ(err.Text(), std::string(4094, 'x'));
}

// TraceLog reaches both stdout and stderr, while DebugTrace reaches stderr only. Percent signs
// inside arguments are never read as format directives.
TEST(Trace, PercentSignsInTracedTextAreWrittenVerbatim) {
    CapturedFd out(STDOUT_FILENO);
    CapturedFd err(STDERR_FILENO);
    TraceLog("%s[%d] url=%s\n", "GetContentLength", 7, "http://h/a%20b%s%n");
    DebugTrace("device only %d%%\n", 5);
    EXPECT_EQ(out.Text(), "GetContentLength[7] url=http://h/a%20b%s%n\n");
    EXPECT_EQ(err.Text(), "GetContentLength[7] url=http://h/a%20b%s%n\ndevice only 5%\n");
}

// Eight threads each write 200 lines of 300 identical letters. Every captured line must match
// whole, and there must be 1600 of them.
TEST(Trace, ConcurrentMessagesNeverInterleave) {
    CapturedFd err(STDERR_FILENO);
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t) {
        writers.emplace_back([t] {
            std::string body(300, static_cast<char>('a' + t));
            for (int i = 0; i < 200; ++i) {
                DebugTrace("<%d:%s>\n", t, body.c_str());
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    std::istringstream lines(err.Text());
    std::regex whole("<([0-7]):(a{300}|b{300}|c{300}|d{300}|e{300}|f{300}|g{300}|h{300})>");
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        ASSERT_TRUE(std::regex_match(line, whole)) << line.substr(0, 80);
    }
    EXPECT_EQ(count, 8 * 200);
}

// Only the shape is checked, because the value depends on the clock.
TEST(Trace, LocalTimeHasTheFixedShape) {
    EXPECT_TRUE(
        std::regex_match(FormatLocalTime(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
}

}  // namespace
