// The operating-system description the client reports with its statistics: a display name
// and the bitness ("64", "32" or empty), sent as "name(bitness)".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What a Windows system reports about its version, as far as the description needs it.
struct WindowsVersionRecord {
    bool readable = false;  // whether the extended version information could be read
    uint32_t platformId = 0;
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    std::u16string servicePack;  // e.g. u"Service Pack 1"; empty without one
    uint16_t suiteMask = 0;
    uint8_t productType = 0;             // kNtWorkstation or a server type
    uint16_t processorArchitecture = 0;  // kProcessorX86, kProcessorX64, kProcessorItanium
    bool serverR2 = false;               // the system reports the Server 2003 R2 release
    uint32_t productInfo = 0;            // product type reported for (major, minor, 0, 0)
};

inline constexpr uint32_t kPlatformWin32Nt = 2;
inline constexpr uint8_t kNtWorkstation = 1;
inline constexpr uint16_t kProcessorX86 = 0;
inline constexpr uint16_t kProcessorItanium = 6;
inline constexpr uint16_t kProcessorX64 = 9;
inline constexpr uint16_t kSuiteEnterprise = 0x0002;
inline constexpr uint16_t kSuiteDatacenter = 0x0080;
inline constexpr uint16_t kSuitePersonal = 0x0200;
inline constexpr uint16_t kSuiteBlade = 0x0400;
inline constexpr uint16_t kSuiteStorageServer = 0x2000;
inline constexpr uint16_t kSuiteComputeServer = 0x4000;
inline constexpr uint16_t kSuiteHomeServer = 0x8000;

// Name such as u"Windows 7 Ultimate Edition Service Pack 1 (build 7601)" and bitness.
// Both stay empty for an unreadable record, a system outside the NT family or one older
// than Windows 2000.
void DescribeWindowsVersion(const WindowsVersionRecord& version, std::u16string* name,
                            std::u16string* bitness);

// The same description of a Linux system from the text of /etc/os-release and uname's
// release and machine: name such as u"Debian GNU/Linux 12 (bookworm) (build 6.1.0-18-amd64)"
// (PRETTY_NAME, else NAME, else "Linux"), bitness from the machine name.
void DescribeLinuxVersion(std::string_view osRelease, std::string_view kernelRelease,
                          std::string_view machine, std::u16string* name, std::u16string* bitness);

// The description of the system this program runs on.
void DescribeRunningSystem(std::u16string* name, std::u16string* bitness);
