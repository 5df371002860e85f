// The skin preview's command line: unknown options, missing values and a wrong count of
// operands end in the usage message and status 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

TEST(SkinPreviewProgram, RefusesBadCommandLines) {
    for (const char* arguments : {"", "main.xml", "--bogus main.xml out.png", "--skin",
                                  "--text NoEquals main.xml out.png", "main.xml out.png extra"}) {
        std::string command =
            std::string("'" QUILLO_BIN_DIR "/quillo-skin-preview' ") + arguments + " 2>&1";
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string errors;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            errors.append(buffer, n);
        }
        int status = pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << arguments;
        EXPECT_NE(errors.find("usage:"), std::string::npos) << arguments;
    }
}

}  // namespace
