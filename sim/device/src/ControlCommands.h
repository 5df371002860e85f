#pragma once

#include "UsbmuxServer.h"
#include "VirtualDevice.h"

#include <memory>
#include <string>
#include <vector>

namespace quillo::devicesim {

// The simulator's control language, one command per line; every answer ends with a line
// "OK" or "ERR <reason>":
//   list                              udid, attached|detached, locked|unlocked,
//                                     trusted|pending|denied, name
//   apps <udid>                       bundle id, version, application-identifier
//   attach|detach|lock|unlock <udid>
//   trust|deny <udid>                 the person taps Trust or Don't Trust
//   fault <udid> <kind> [argument]    arm a one-shot fault (kinds: FaultPlan names)
//   fault <udid> clear                disarm all faults
//   faults <udid>                     armed faults
//   dump <udid> <bundle id>           the app's container (see dumpTree)
//   container <udid> <bundle id>      host path of the app's container
class ControlCommands {
public:
    ControlCommands(std::vector<std::unique_ptr<VirtualDevice>>& devices, UsbmuxServer& usbmux)
        : devices_(devices), usbmux_(usbmux) {}

    std::string execute(const std::string& line);

private:
    VirtualDevice* find(const std::string& udid) const;
    std::string listDevices() const;
    std::string listApps(VirtualDevice& device) const;
    std::string fault(VirtualDevice& device, const std::vector<std::string>& words);

    std::vector<std::unique_ptr<VirtualDevice>>& devices_;
    UsbmuxServer& usbmux_;
};

}  // namespace quillo::devicesim
