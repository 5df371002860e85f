// Names from outside may only address entries inside the folder they are joined to.
#include "device/SafePath.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// A name is safe only as one non-empty component other than "." and "..", with no slash and no NUL
// byte; other dots, spaces and non-ASCII letters pass. The NUL case is built with an explicit
// length so that the byte stays in the string.
TEST(IsSafeEntryName, AcceptsOneComponentOnly) {
    const struct {
        std::string name;
        bool safe;
    } cases[] = {
        {"file.txt", true},
        {"...", true},
        {".hidden", true},
        {"..x", true},
        {"名字", true},
        {"a b", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"/", false},
        {"../x", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSafeEntryName(c.name), c.safe) << c.name;
    }
}

TEST(JoinPcPath, RefusesPathsBeyondThePlatformLimit) {
    std::string out = "unchanged";
    ASSERT_TRUE(JoinPcPath("/backup/", "Documents", out));
    EXPECT_EQ(out, "/backup/Documents");

    // Worked numbers: the folder is PATH_MAX - 12 letters plus two slashes, so PATH_MAX - 10
    // characters long. That leaves PATH_MAX - 1 - (PATH_MAX - 10) = 9 letters for the name, which
    // makes the joined path exactly PATH_MAX - 1 long.
    const std::string folder = "/" + std::string(PATH_MAX - 12, 'd') + "/";
    const std::string fits(PATH_MAX - 1 - folder.size(), 'f');
    ASSERT_TRUE(JoinPcPath(folder, fits, out));
    EXPECT_EQ(out.size(), static_cast<size_t>(PATH_MAX - 1));

    // One character more is refused, and out keeps its earlier value.
    out = "unchanged";
    EXPECT_FALSE(JoinPcPath(folder, fits + "x", out));
    EXPECT_EQ(out, "unchanged");
}

}  // namespace
