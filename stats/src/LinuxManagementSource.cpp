#include "stats/LinuxManagementSource.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/CodePage.h"

namespace fs = std::filesystem;

namespace {

// First line of a small sysfs file, without its line end; none when it cannot be read.
std::optional<std::string> ReadLine(const fs::path& path) {
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line)) {
        return std::nullopt;
    }
    return line;
}

// Names of the entries of `folder` whose device is not virtual (loop, ram, zram, device
// mapper, bridges, tunnels and the like live below "devices/virtual"), in kernel order:
// shorter names first, then by name.
std::vector<std::string> PhysicalEntries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        fs::path resolved = fs::canonical(entry.path(), error);
        if (error || resolved.string().find("/devices/virtual/") != std::string::npos) {
            continue;
        }
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

bool IsZeroAddress(std::string_view address) {
    return std::all_of(address.begin(), address.end(), [](char c) { return c == '0' || c == ':'; });
}

}  // namespace

LinuxManagementSource::LinuxManagementSource(std::string sysRoot, std::string udevDataDir)
    : sysRoot_(std::move(sysRoot)), udevDataDir_(std::move(udevDataDir)) {}

int LinuxManagementSource::Select(std::string_view query, std::string_view property,
                                  ManagementRows* rows) {
    rows->clear();
    if (query == kPhysicalMediaQuery && property == kSerialNumberProperty) {
        *rows = DiskSerials();
        return 0;
    }
    if (query == kNetworkAdapterQuery && property == kMacAddressProperty) {
        *rows = MacAddresses();
        return 0;
    }
    return kQueryFailed;
}

ManagementRows LinuxManagementSource::DiskSerials() const {
    ManagementRows rows;
    const fs::path blockFolder = fs::path(sysRoot_) / "block";
    for (const std::string& disk : PhysicalEntries(blockFolder)) {
        // The drive's own text as the kernel reports it (blanks kept: the identity removes
        // them), else what udev read from the drive.
        std::optional<std::string> serial = ReadLine(blockFolder / disk / "device" / "serial");
        if (!serial) {
            serial = ReadLine(blockFolder / disk / "serial");
        }
        if (!serial) {
            std::string fromUdev = UdevSerial(disk);
            if (!fromUdev.empty()) {
                serial = fromUdev;
            }
        }
        // A serial that is not text (not UTF-8) counts like a missing one.
        std::u16string text = serial ? CodePageToWide(*serial, CP_UTF8) : u"";
        rows.push_back(text.empty() ? std::nullopt : std::optional<std::u16string>(text));
    }
    return rows;
}

std::string LinuxManagementSource::UdevSerial(const std::string& blockDevice) const {
    std::optional<std::string> number =
        ReadLine(fs::path(sysRoot_) / "block" / blockDevice / "dev");
    if (!number) {
        return "";
    }
    std::ifstream data(fs::path(udevDataDir_) / ("b" + *number));
    static constexpr std::string_view kKey = "E:ID_SERIAL_SHORT=";
    std::string line;
    while (std::getline(data, line)) {
        if (line.starts_with(kKey)) {
            return line.substr(kKey.size());
        }
    }
    return "";
}

ManagementRows LinuxManagementSource::MacAddresses() const {
    ManagementRows rows;
    const fs::path netFolder = fs::path(sysRoot_) / "class" / "net";
    for (const std::string& adapter : PhysicalEntries(netFolder)) {
        std::error_code error;
        if (!fs::exists(netFolder / adapter / "device", error)) {
            continue;
        }
        std::optional<std::string> address = ReadLine(netFolder / adapter / "address");
        if (!address || address->empty() || IsZeroAddress(*address)) {
            continue;
        }
        std::transform(address->begin(), address->end(), address->begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        rows.push_back(CodePageToWide(*address, CP_UTF8));
    }
    return rows;
}
