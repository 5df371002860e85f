#pragma once

#include "AfcTransferFault.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillo::devicesim {

// Faults armed on one device by the control interface. Each fires once: the service that
// meets it takes it (and its argument) and behaves as the fault says.
enum class Fault {
    InstallError,      // argument: the Error name the install answers with
    UninstallError,    // argument: the Error name the uninstall answers with
    ContainerRefused,  // argument: bundle id, or "*" for any app
    AfcErrorAfter,     // argument: bytes; AFC fails the transfer that passes them
    AfcDropAfter,      // argument: bytes; AFC connections close once they passed
    StatusStops,       // the next install/uninstall status stream ends without Complete
    DropInstall,       // the next install closes its connection after the first status
    DropUninstall,     // the next uninstall closes its connection after the first status
    LinkRefused,       // argument: a link's path in the container, or "*"; AFC refuses to
                       // make that link
};

class FaultPlan {
public:
    // Parses the control name ("install-error", ...) of a fault.
    static std::optional<Fault> fromName(const std::string& name);
    static std::string name(Fault fault);

    void arm(Fault fault, std::string argument);
    // The fault's argument when it is armed (and disarms it).
    std::optional<std::string> take(Fault fault);
    // Like take, but only when the argument matches (or is "*").
    bool takeFor(Fault fault, const std::string& subject);
    // The AFC transfer fault a connection opening now shares (see AfcTransferFault): the
    // one armed since, or the one still waiting to fire; null when there is none.
    std::shared_ptr<AfcTransferFault> afcTransferFault();
    void clear();
    std::vector<std::string> describe() const;

private:
    mutable std::mutex mutex_;
    std::map<Fault, std::string> armed_;
    std::shared_ptr<AfcTransferFault> afcTransfer_;
};

}  // namespace quillo::devicesim
