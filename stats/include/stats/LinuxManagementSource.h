// The management source of a Linux machine: serial numbers of the physical disks and MAC
// addresses of the physical network adapters, read from sysfs and udev's device data.
#pragma once

#include <string>

#include "stats/ManagementSource.h"

class LinuxManagementSource : public ManagementSource {
public:
    // `sysRoot` stands for "/sys", `udevDataDir` for "/run/udev/data".
    explicit LinuxManagementSource(std::string sysRoot = "/sys",
                                   std::string udevDataDir = "/run/udev/data");

    // Answers the physical-media query (disks in kernel name order: sda before sdb before
    // sdaa; a disk without a readable serial gives a row without a value) and the
    // network-adapter query (adapters backed by a device and with a non-zero address, in the
    // same name order, upper-case with colons). Other queries fail.
    int Select(std::string_view query, std::string_view property, ManagementRows* rows) override;

private:
    ManagementRows DiskSerials() const;
    ManagementRows MacAddresses() const;
    std::string UdevSerial(const std::string& blockDevice) const;

    const std::string sysRoot_;
    const std::string udevDataDir_;
};
