/*
 * Handles one vend request and, on success, hands the same stream to an AFC session rooted at the
 * app's container for the rest of the connection. Checks run in a fixed order: the command, then
 * whether the app is installed, then an armed ContainerRefused fault. Each refusal writes a single
 * Error answer and returns.
 */
#include "HouseArrestService.h"

#include "AfcSession.h"
#include "VirtualDevice.h"

namespace quillo::devicesim {

void HouseArrestService::serve(ServiceStream& stream) const {
    const Plist request = stream.readPlist();
    if (!stream.ok())
        return;
    const std::string command = request.string("Command").value_or("");
    const std::string bundleId = request.string("Identifier").value_or("");
    Plist answer = Plist::dict();
    if (command != "VendContainer" && command != "VendDocuments") {
        stream.writePlist(answer.set("Error", "UnknownCommand"));
        return;
    }
    // The store is checked before the fault, so a ContainerRefused armed for an app that is not
    // installed stays armed.
    if (!device_.store().app(bundleId)) {
        stream.writePlist(answer.set("Error", "ApplicationLookupFailed"));
        return;
    }
    if (device_.faults().takeFor(Fault::ContainerRefused, bundleId)) {
        stream.writePlist(answer.set("Error", "InstallationLookupFailed"));
        return;
    }
    // Complete must go out before AFC framing starts. VendDocuments gets the same whole-container
    // root as VendContainer.
    if (!stream.writePlist(answer.set("Status", "Complete")))
        return;
    AfcSession(device_.store().containerPath(bundleId), &device_.faults(), device_.afcDeviceInfo())
        .serve(stream);
}

}  // namespace quillo::devicesim
