/*
 * Answers springboardservices requests one at a time until reading or writing fails, replying in
 * binary plists with icon data for installed apps, an empty array for the icon state and an empty
 * dictionary for anything else, including a frame that was not a plist.
 */
#include "SpringboardService.h"

#include "PngIcon.h"
#include "VirtualDevice.h"

namespace quillo::devicesim {

void SpringboardService::serve(ServiceStream& stream) const {
    for (;;) {
        const Plist request = stream.readPlist();
        if (!stream.ok() || !stream.writePlist(handle(request), ServiceStream::Format::Binary))
            return;
    }
}

Plist SpringboardService::handle(const Plist& request) const {
    Plist answer = Plist::dict();
    const std::string command = request.string("command").value_or("");
    if (command == "getIconPNGData") {
        const std::string bundleId = request.string("bundleId").value_or("");
        if (!device_.store().app(bundleId))
            return answer;  // unknown app: no pngData, as a device answers
        // An installed app with no stored icon gets one drawn from its bundle id.
        const auto png = device_.store().icon(bundleId).value_or(drawPlainIcon(bundleId));
        return answer.set("pngData", std::span<const std::uint8_t>(png));
    }
    if (command == "getIconState")
        return Plist::array();
    return answer;
}

}  // namespace quillo::devicesim
