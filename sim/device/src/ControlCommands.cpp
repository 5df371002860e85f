/*
 * Splits a control line into whitespace-separated words and dispatches on the first. list needs no
 * device. Every other verb first resolves words[1] to one of devices_, then acts on the usbmux
 * server, the device, its fault plan or its DeviceStore. Replies come from ok, which puts "OK"
 * after any body lines, or from fail, which gives a single "ERR" line.
 */
#include "ControlCommands.h"

#include "ContainerDump.h"

#include <sstream>

namespace quillo::devicesim {

namespace {

std::vector<std::string> splitWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    // Stream extraction skips all whitespace, so a trailing "\r" or repeated spaces never become
    // words.
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

std::string ok(const std::string& body = {}) {
    return body + "OK\n";
}
std::string fail(const std::string& reason) {
    return "ERR " + reason + "\n";
}

// Trusted, and any value outside the listed cases, fall through to "trusted".
const char* trustWord(TrustState trust) {
    switch (trust) {
        case TrustState::Pending:
            return "pending";
        case TrustState::Denied:
            return "denied";
        case TrustState::Trusted:
            break;
    }
    return "trusted";
}

}  // namespace

VirtualDevice* ControlCommands::find(const std::string& udid) const {
    for (const auto& device : devices_)
        if (device->udid() == udid)
            return device.get();
    return nullptr;
}

std::string ControlCommands::execute(const std::string& line) {
    const auto words = splitWords(line);
    if (words.empty())
        return fail("empty command");
    const std::string& verb = words[0];
    if (verb == "list")
        return listDevices();
    // The device is resolved before the verb is checked. An unknown verb with no udid answers "ERR
    // usage: <verb> <udid>", and with an unknown udid "ERR no device <udid>". Only a known device
    // reaches "unknown command".
    VirtualDevice* device = words.size() > 1 ? find(words[1]) : nullptr;
    if (!device)
        return fail(words.size() > 1 ? "no device " + words[1] : "usage: " + verb + " <udid>");
    if (verb == "attach" || verb == "detach") {
        usbmux_.setAttached(*device, verb == "attach");
        return ok();
    }
    if (verb == "lock" || verb == "unlock") {
        device->setLocked(verb == "lock");
        return ok();
    }
    if (verb == "trust" || verb == "deny") {
        device->setTrust(verb == "trust" ? TrustState::Trusted : TrustState::Denied);
        return ok();
    }
    if (verb == "apps")
        return listApps(*device);
    if (verb == "fault")
        return fault(*device, words);
    if (verb == "faults") {
        std::string body;
        for (const auto& armed : device->faults().describe())
            body += armed + "\n";
        return ok(body);
    }
    if (verb == "dump" || verb == "container") {
        // Needs exactly a udid and the bundle id of an installed app; "dump <udid>" alone answers
        // "ERR no app given".
        if (words.size() != 3 || !device->store().app(words[2]))
            return fail("no app " + (words.size() > 2 ? words[2] : std::string("given")));
        const auto folder = device->store().containerPath(words[2]);
        return ok(verb == "dump" ? dumpTree(folder) : folder.string() + "\n");
    }
    return fail("unknown command " + verb);
}

std::string ControlCommands::listDevices() const {
    std::string body;
    for (const auto& device : devices_)
        body += device->udid() + (device->attached() ? " attached" : " detached") +
                (device->locked() ? " locked " : " unlocked ") + trustWord(device->trust()) + " " +
                device->name() + "\n";
    return ok(body);
}

std::string ControlCommands::listApps(VirtualDevice& device) const {
    std::string body;
    for (const auto& app : device.store().apps()) {
        // Falls back from CFBundleShortVersionString to CFBundleVersion, then to "-".
        const std::string version = app.string("CFBundleShortVersionString")
                                        .value_or(app.string("CFBundleVersion").value_or("-"));
        const std::string identifier =
            app.child("Entitlements").string("application-identifier").value_or("-");
        body += app.string("CFBundleIdentifier").value_or("?") + " " + version + " " + identifier +
                "\n";
    }
    return ok(body);
}

std::string ControlCommands::fault(VirtualDevice& device, const std::vector<std::string>& words) {
    if (words.size() < 3)
        return fail("usage: fault <udid> <kind> [argument]");
    // "clear" is tested before the FaultPlan name lookup, so it takes precedence over any kind
    // name.
    if (words[2] == "clear") {
        device.faults().clear();
        return ok();
    }
    const auto kind = FaultPlan::fromName(words[2]);
    if (!kind)
        return fail("unknown fault " + words[2]);
    const std::string argument = words.size() > 3 ? words[3] : "";
    // These four kinds take their parameter from the fourth word; any words after it are ignored.
    const bool needsArgument = *kind == Fault::ContainerRefused || *kind == Fault::AfcErrorAfter ||
                               *kind == Fault::AfcDropAfter || *kind == Fault::LinkRefused;
    if (needsArgument && argument.empty())
        return fail("fault " + words[2] + " needs an argument");
    device.faults().arm(*kind, argument);
    return ok();
}

}  // namespace quillo::devicesim
