// What the repair pipeline needs of the main window besides the rows themselves.
#pragma once

#include "device/DeviceCommand.h"

#include <string>

class MessageTarget;
class RepairItemView;
struct IpaItemInfo;

class RepairHost {
public:
    virtual ~RepairHost() = default;

    // Receiver of every message about a row.
    virtual MessageTarget& Window() = 0;
    // The cache folder, ending with '/'.
    virtual const std::string& CacheFolder() const = 0;
    // The statistics device text of the device `udid`.
    virtual std::string DeviceText(const std::string& udid) const = 0;
    // A repair has ended, repaired or failed (the record's state says which), whether or not
    // its device is the one shown.
    virtual void RepairEnded(const IpaItemInfo& record) = 0;
    // Text of the status bar's tip ("DeviceTipInfo"), UTF-8.
    virtual void SetDeviceTip(const std::string& text) = 0;
    // Ticks "AllItemCheckbox" exactly when every shown, tickable row of the recommended list
    // is ticked.
    virtual void SyncSelectAll() = 0;
    // Which copy a repair keeps when the device and a marked backup both hold data of their
    // own (the person's standing choice).
    virtual KeepChoice CopyToKeep() const = 0;
    // A repair ended with ChoiceNeeded: the person may choose a copy now; the host then sets
    // the record's `keep` and starts the repair again.
    virtual void AskWhichCopyToKeep(RepairItemView& item, const CopySummary& backup,
                                    const CopySummary& phone) = 0;
};
