// What the repair pipeline needs of the main window besides the rows themselves.
#pragma once

#include <string>

class MessageTarget;

class RepairHost {
public:
    virtual ~RepairHost() = default;

    // Receiver of every message about a row.
    virtual MessageTarget& Window() = 0;
    // The cache folder, ending with '/'.
    virtual const std::string& CacheFolder() const = 0;
    // The statistics device text of that device.
    virtual std::string DeviceText() const = 0;
    // Text of the status bar's tip ("DeviceTipInfo"), UTF-8.
    virtual void SetDeviceTip(const std::string& text) = 0;
    // Ticks "AllItemCheckbox" exactly when every shown, tickable row of the recommended list
    // is ticked.
    virtual void SyncSelectAll() = 0;
};
