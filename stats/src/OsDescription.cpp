/*
 * Turns what a system reports about itself into the display name and bitness of the client's OS
 * description. On Windows, DescribeWindowsVersion picks a naming helper by major and minor
 * version; each helper chooses a family name and edition from the product type, suite bits,
 * processor and product info, and the caller then appends the service pack and build. On Linux,
 * DescribeRunningSystem reads the os-release text and uname and passes them to
 * DescribeLinuxVersion. That function takes the display name from os-release through
 * OsReleaseValue and the bitness from LinuxBitness.
 */
#include "stats/OsDescription.h"

#include <sys/utsname.h>

#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "common/CodePage.h"

namespace {

// Product-info values without an entry give an empty edition, so the family name keeps its
// trailing blank, e.g. "Windows 7 ".
std::u16string VistaFamilyEdition(uint32_t productInfo) {
    static const std::map<uint32_t, std::u16string_view> kEditions = {
        {1, u"Ultimate Edition"},
        {2, u"Home Basic Edition"},
        {3, u"Home Premium Edition"},
        {4, u"Enterprise Edition"},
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
        {17, u"Web Server Edition"},
        {18, u"Cluster Server Edition"},
        {25, u"Small Business Server Premium Edition"},
    };
    auto found = kEditions.find(productInfo);
    return found == kEditions.end() ? u"" : std::u16string(found->second);
}

std::u16string VistaFamilyName(const WindowsVersionRecord& version) {
    const bool workstation = version.productType == kNtWorkstation;
    std::u16string name;
    // Only minors 0 and 1 get a family name, and any other minor of major 6 leaves only the
    // edition text. A server at minor 0 with product info 7 becomes "Windows Server 2008 Standard
    // Edition".
    if (version.minor == 0) {
        name = workstation ? u"Windows Vista " : u"Windows Server 2008 ";
    } else if (version.minor == 1) {
        name = workstation ? u"Windows 7 " : u"Windows Server 2008 R2 ";
    }
    return name + VistaFamilyEdition(version.productInfo);
}

std::u16string Server2003Edition(const WindowsVersionRecord& version) {
    const bool datacenter = (version.suiteMask & kSuiteDatacenter) != 0;
    const bool enterprise = (version.suiteMask & kSuiteEnterprise) != 0;
    // The processor is checked before the suite bits, so on Itanium or x64 the compute-cluster and
    // blade bits are never looked at. An Itanium server with neither the datacenter nor the
    // enterprise bit gets an empty edition, and an x64 one gets "Standard x64 Edition".
    if (version.processorArchitecture == kProcessorItanium) {
        if (datacenter) {
            return u"Datacenter Edition for Itanium-based Systems";
        }
        return enterprise ? u"Enterprise Edition for Itanium-based Systems" : u"";
    }
    if (version.processorArchitecture == kProcessorX64) {
        if (datacenter) {
            return u"Datacenter x64 Edition";
        }
        return enterprise ? u"Enterprise x64 Edition" : u"Standard x64 Edition";
    }
    if ((version.suiteMask & kSuiteComputeServer) != 0) {
        return u"Compute Cluster Edition";
    }
    if (datacenter) {
        return u"Datacenter Edition";
    }
    if (enterprise) {
        return u"Enterprise Edition";
    }
    return (version.suiteMask & kSuiteBlade) != 0 ? u"Web Edition" : u"Standard Edition";
}

std::u16string Server2003FamilyName(const WindowsVersionRecord& version) {
    const bool workstation = version.productType == kNtWorkstation;
    std::u16string name;
    // R2 is checked before every other case. The storage and home server cases compare the whole
    // suite mask, so they apply only when that bit is the only one set. Workstations get no
    // edition text, so an x64 workstation is just "Windows XP Professional x64 Edition".
    if (version.serverR2) {
        name = u"Windows Server 2003 R2, ";
    } else if (version.suiteMask == kSuiteStorageServer) {
        name = u"Windows Storage Server 2003";
    } else if (version.suiteMask == kSuiteHomeServer) {
        name = u"Windows Home Server";
    } else if (workstation && version.processorArchitecture == kProcessorX64) {
        name = u"Windows XP Professional x64 Edition";
    } else {
        name = u"Windows Server 2003, ";
    }
    if (!workstation) {
        name += Server2003Edition(version);
    }
    return name;
}

std::u16string XpName(const WindowsVersionRecord& version) {
    return (version.suiteMask & kSuitePersonal) != 0 ? u"Windows XP Home Edition"
                                                     : u"Windows XP Professional";
}

std::u16string Windows2000Name(const WindowsVersionRecord& version) {
    std::u16string name = u"Windows 2000 ";
    // Any workstation is Professional whatever its suite bits, and for servers the datacenter bit
    // wins over the enterprise bit.
    if (version.productType == kNtWorkstation) {
        return name + u"Professional";
    }
    if ((version.suiteMask & kSuiteDatacenter) != 0) {
        return name + u"Datacenter Server";
    }
    if ((version.suiteMask & kSuiteEnterprise) != 0) {
        return name + u"Advanced Server";
    }
    return name + u"Server";
}

// Value of `key` in os-release text: KEY=VALUE lines, the value optionally in single or
// double quotes, with backslash escapes inside double quotes.
std::string OsReleaseValue(std::string_view osRelease, std::string_view key) {
    std::istringstream lines{std::string(osRelease)};
    std::string line;
    while (std::getline(lines, line)) {
        // A line matches only when it starts with the key directly followed by "=", so looking up
        // "NAME" never hits a "PRETTY_NAME=" line. The first matching line wins, and "NAME=" alone
        // gives an empty value that callers treat as missing.
        if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 ||
            line[key.size()] != '=') {
            continue;
        }
        std::string_view raw = std::string_view(line).substr(key.size() + 1);
        // Single quotes are only stripped. Inside double quotes a backslash is dropped and the
        // next byte kept, so "A \"B\"" gives A "B", while a backslash at the very end is kept.
        if (raw.size() >= 2 && raw.front() == '\'' && raw.back() == '\'') {
            return std::string(raw.substr(1, raw.size() - 2));
        }
        const bool doubleQuoted = raw.size() >= 2 && raw.front() == '"' && raw.back() == '"';
        if (doubleQuoted) {
            raw = raw.substr(1, raw.size() - 2);
        }
        std::string value;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (doubleQuoted && raw[i] == '\\' && i + 1 < raw.size()) {
                ++i;
            }
            value.push_back(raw[i]);
        }
        return value;
    }
    return "";
}

// Only exact machine names count, so "armv8l" or "riscv32" give an empty bitness.
std::u16string LinuxBitness(std::string_view machine) {
    static constexpr std::array<std::string_view, 9> k64 = {"x86_64",  "aarch64",     "arm64",
                                                            "ppc64",   "ppc64le",     "s390x",
                                                            "riscv64", "loongarch64", "mips64"};
    static constexpr std::array<std::string_view, 8> k32 = {"i386",   "i486",   "i586", "i686",
                                                            "armv6l", "armv7l", "ppc",  "mips"};
    for (std::string_view name : k64) {
        if (machine == name) {
            return u"64";
        }
    }
    for (std::string_view name : k32) {
        if (machine == name) {
            return u"32";
        }
    }
    return u"";
}

// A missing or unreadable file gives an empty text.
std::string ReadFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

void DescribeWindowsVersion(const WindowsVersionRecord& version, std::u16string* name,
                            std::u16string* bitness) {
    name->clear();
    bitness->clear();
    // Both outputs are cleared first, so these early exits leave them empty even when they held
    // text before.
    if (!version.readable || version.platformId != kPlatformWin32Nt || version.major < 5) {
        return;
    }
    // Major versions above 6, and minors of 5 other than 0 to 2, choose no family name, so the
    // text starts with the service pack or the build.
    if (version.major == 6) {
        *name = VistaFamilyName(version);
    } else if (version.major == 5 && version.minor == 2) {
        *name = Server2003FamilyName(version);
    } else if (version.major == 5 && version.minor == 1) {
        *name = XpName(version);
    } else if (version.major == 5 && version.minor == 0) {
        *name = Windows2000Name(version);
    }
    if (!version.servicePack.empty()) {
        *name += u" " + version.servicePack;
    }
    *name += CodePageToWide(" (build " + std::to_string(version.build) + ")", CP_UTF8);
    // Itanium and any other architecture leave the bitness empty.
    if (version.processorArchitecture == kProcessorX64) {
        *bitness = u"64";
    } else if (version.processorArchitecture == kProcessorX86) {
        *bitness = u"32";
    }
}

void DescribeLinuxVersion(std::string_view osRelease, std::string_view kernelRelease,
                          std::string_view machine, std::u16string* name, std::u16string* bitness) {
    std::string display = OsReleaseValue(osRelease, "PRETTY_NAME");
    if (display.empty()) {
        display = OsReleaseValue(osRelease, "NAME");
    }
    if (display.empty()) {
        display = "Linux";
    }
    *name = CodePageToWide(display, CP_UTF8);
    if (name->empty()) {
        *name = u"Linux";  // not UTF-8
    }
    if (!kernelRelease.empty()) {
        *name += u" (build " + CodePageToWide(kernelRelease, CP_UTF8) + u")";
    }
    *bitness = LinuxBitness(machine);
}

void DescribeRunningSystem(std::u16string* name, std::u16string* bitness) {
    std::string osRelease = ReadFile("/etc/os-release");
    // /usr/lib/os-release is read only when /etc/os-release is missing or empty.
    if (osRelease.empty()) {
        osRelease = ReadFile("/usr/lib/os-release");
    }
    struct utsname system {};
    // Without uname the name has no build part and the bitness stays empty.
    if (uname(&system) != 0) {
        DescribeLinuxVersion(osRelease, "", "", name, bitness);
        return;
    }
    DescribeLinuxVersion(osRelease, system.release, system.machine, name, bitness);
}
