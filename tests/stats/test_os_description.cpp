// The operating-system description: the Windows version table and its Linux counterpart.
#include <gtest/gtest.h>

#include <string>

#include "stats/OsDescription.h"

namespace {

// Builds a readable record on the NT platform; unless given, the suite mask and product info are 0
// and the R2 flag is off.
WindowsVersionRecord Nt(uint32_t major, uint32_t minor, uint32_t build, const char16_t* servicePack,
                        uint8_t productType, uint16_t processor, uint16_t suite = 0,
                        uint32_t productInfo = 0, bool serverR2 = false) {
    WindowsVersionRecord version;
    version.readable = true;
    version.platformId = kPlatformWin32Nt;
    version.major = major;
    version.minor = minor;
    version.build = build;
    version.servicePack = servicePack;
    version.productType = productType;
    version.processorArchitecture = processor;
    version.suiteMask = suite;
    version.productInfo = productInfo;
    version.serverR2 = serverR2;
    return version;
}

// Passed as productType in the cases whose expected names are server editions.
constexpr uint8_t kServer = 3;

// Names follow "Windows <version> <edition> <service pack> (build N)". Bitness is "64" for x64,
// "32" for x86, and empty for Itanium. Product info 12 turns 6.1 into "Server 2008 R2". The
// serverR2 flag adds "R2," on 5.2. The blade suite gives Web Edition, and the compute-server bit
// wins over datacenter.
TEST(DescribeWindowsVersion, NamesEditionsServicePacksAndBitness) {
    struct Case {
        WindowsVersionRecord version;
        const char16_t* name;
        const char16_t* bitness;
    } cases[] = {
        {Nt(6, 1, 7601, u"Service Pack 1", kNtWorkstation, kProcessorX64, 0, 1),
         u"Windows 7 Ultimate Edition Service Pack 1 (build 7601)", u"64"},
        {Nt(5, 1, 2600, u"Service Pack 3", kNtWorkstation, kProcessorX86),
         u"Windows XP Professional Service Pack 3 (build 2600)", u"32"},
        {Nt(5, 1, 2600, u"", kNtWorkstation, kProcessorX86, kSuitePersonal),
         u"Windows XP Home Edition (build 2600)", u"32"},
        {Nt(6, 0, 6000, u"", kNtWorkstation, kProcessorX86, 0, 3),
         u"Windows Vista Home Premium Edition (build 6000)", u"32"},
        {Nt(6, 1, 7600, u"", kServer, kProcessorX64, 0, 12),
         u"Windows Server 2008 R2 Datacenter Edition (core installation) (build 7600)", u"64"},
        {Nt(6, 0, 6001, u"Service Pack 1", kServer, kProcessorX86, 0, 17),
         u"Windows Server 2008 Web Server Edition Service Pack 1 (build 6001)", u"32"},
        {Nt(5, 2, 3790, u"Service Pack 2", kNtWorkstation, kProcessorX64),
         u"Windows XP Professional x64 Edition Service Pack 2 (build 3790)", u"64"},
        {Nt(5, 2, 3790, u"", kServer, kProcessorX64, kSuiteEnterprise, 0, true),
         u"Windows Server 2003 R2, Enterprise x64 Edition (build 3790)", u"64"},
        {Nt(5, 2, 3790, u"", kServer, kProcessorItanium, kSuiteDatacenter),
         u"Windows Server 2003, Datacenter Edition for Itanium-based Systems (build 3790)", u""},
        {Nt(5, 2, 3790, u"", kServer, kProcessorX86, kSuiteBlade),
         u"Windows Server 2003, Web Edition (build 3790)", u"32"},
        {Nt(5, 2, 3790, u"", kServer, kProcessorX86, kSuiteComputeServer | kSuiteDatacenter),
         u"Windows Server 2003, Compute Cluster Edition (build 3790)", u"32"},
        {Nt(5, 0, 2195, u"Service Pack 4", kServer, kProcessorX86, kSuiteEnterprise),
         u"Windows 2000 Advanced Server Service Pack 4 (build 2195)", u"32"},
        {Nt(5, 0, 2195, u"", kNtWorkstation, kProcessorX86),
         u"Windows 2000 Professional (build 2195)", u"32"},
    };
    for (const Case& c : cases) {
        // Both outputs start as "stale" to show the call overwrites them.
        std::u16string name = u"stale";
        std::u16string bitness = u"stale";
        DescribeWindowsVersion(c.version, &name, &bitness);
        EXPECT_EQ(name, c.name) << c.version.major << "." << c.version.minor;
        EXPECT_EQ(bitness, c.bitness) << c.version.major << "." << c.version.minor;
    }
}

TEST(DescribeWindowsVersion, EveryProductTypeHasItsEdition) {
    struct Edition {
        uint32_t productInfo;
        const char16_t* text;
    } editions[] = {
        {1, u"Ultimate Edition"},
        {2, u"Home Basic Edition"},
        {3, u"Home Premium Edition"},
        {4, u"Enterprise Edition"},
        {5, u""},
        {6, u"Business Edition"},
        {7, u"Standard Edition"},
        {8, u"Datacenter Edition"},
        {9, u"Small Business Server"},
        {10, u"Enterprise Edition"},
        {11, u"Starter Edition"},
        {12, u"Datacenter Edition (core installation)"},
        {13, u"Standard Edition (core installation)"},
        {14, u"Enterprise Edition (core installation)"},
        {15, u"Enterprise Edition for Itanium-based Systems"},
        {16, u""},
        {17, u"Web Server Edition"},
        {18, u"Cluster Server Edition"},
        {25, u"Small Business Server Premium Edition"},
        {48, u""},
    };
    // Product info 5, 16 and 48 give no edition text, so the expected name holds two blanks, as in
    // "Windows 7  (build 7601)".
    for (const Edition& e : editions) {
        std::u16string name;
        std::u16string bitness;
        DescribeWindowsVersion(Nt(6, 1, 7601, u"", kNtWorkstation, kProcessorX64, 0, e.productInfo),
                               &name, &bitness);
        EXPECT_EQ(name, u"Windows 7 " + std::u16string(e.text) + u" (build 7601)") << e.productInfo;
    }
}

// An unreadable record, platform ID 1, and NT 4.0 each clear both outputs to empty instead of
// leaving them untouched.
TEST(DescribeWindowsVersion, UnreadableOrTooOldSystemsGiveNothing) {
    WindowsVersionRecord unreadable = Nt(6, 1, 7601, u"", kNtWorkstation, kProcessorX64);
    unreadable.readable = false;
    WindowsVersionRecord windows98 = Nt(4, 10, 2222, u"", kNtWorkstation, kProcessorX86);
    windows98.platformId = 1;
    for (const WindowsVersionRecord& version :
         {unreadable, windows98,
          Nt(4, 0, 1381, u"Service Pack 6", kNtWorkstation, kProcessorX86)}) {
        std::u16string name = u"stale";
        std::u16string bitness = u"stale";
        DescribeWindowsVersion(version, &name, &bitness);
        EXPECT_EQ(name, u"");
        EXPECT_EQ(bitness, u"");
    }
}

// The name comes from PRETTY_NAME, else NAME, in single or double quotes with backslash escapes
// undone. An empty PRETTY_NAME, a commented NAME and the key "XPRETTY_NAME" leave just "Linux". "
// (build kernel)" is added only when the kernel is not empty. x86_64 and aarch64 give "64", i686
// and armv7l give "32", and sparc gives empty.
TEST(DescribeLinuxVersion, TakesTheDisplayNameKernelAndBitness) {
    struct Case {
        const char* osRelease;
        const char* kernel;
        const char* machine;
        const char16_t* name;
        const char16_t* bitness;
    } cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n",
         "6.1.0-18-amd64", "x86_64", u"Debian GNU/Linux 12 (bookworm) (build 6.1.0-18-amd64)",
         u"64"},
        {"NAME='Alpine Linux'\nVERSION_ID=3.19\n", "6.6.7", "i686", u"Alpine Linux (build 6.6.7)",
         u"32"},
        {"PRETTY_NAME=\"Say \\\"hi\\\" OS\"\n", "5.10", "aarch64", u"Say \"hi\" OS (build 5.10)",
         u"64"},
        {"PRETTY_NAME=\n# NAME=commented\nXPRETTY_NAME=x\n", "4.19", "sparc", u"Linux (build 4.19)",
         u""},
        {"PRETTY_NAME=\"深度 Deepin 20\"\n", "", "armv7l", u"深度 Deepin 20", u"32"},
    };
    for (const Case& c : cases) {
        std::u16string name;
        std::u16string bitness;
        DescribeLinuxVersion(c.osRelease, c.kernel, c.machine, &name, &bitness);
        EXPECT_EQ(name, c.name) << c.osRelease;
        EXPECT_EQ(bitness, c.bitness) << c.machine;
    }
}

// Checks only the shape of the name, and that the bitness matches the pointer width this test
// binary was built with.
TEST(DescribeRunningSystem, DescribesThisMachine) {
    std::u16string name;
    std::u16string bitness;
    DescribeRunningSystem(&name, &bitness);
    EXPECT_NE(name.find(u" (build "), std::u16string::npos);
    EXPECT_EQ(bitness, sizeof(void*) == 8 ? u"64" : u"32");
}

}  // namespace
