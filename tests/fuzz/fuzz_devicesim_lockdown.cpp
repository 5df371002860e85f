// Feeds arbitrary bytes to the simulator's plist framing and to its lockdown and usbmux
// request handling, as a hostile client would.

#include "FrameCodec.h"
#include "LockdownSession.h"
#include "UsbmuxServer.h"
#include "VirtualDevice.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <span>

namespace {

using namespace quillo::devicesim;

// World is built once per process through world(). It writes a minimal device description into a
// fresh temporary folder, loads it, makes one VirtualDevice with id 1 and its state under
// folder/state, initializes it with "BUID" and puts a UsbmuxServer over the device list.
struct World {
    World() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillo-fuzz-lockdown-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        std::ofstream(folder / "device.plist")
            << "<plist><dict><key>Values</key><dict><key>UniqueDeviceID</key>"
               "<string>00008110-001A2B3C4D5E6F70</string></dict></dict></plist>";
        std::string error;
        auto description = DeviceDescription::load(folder / "device.plist", error);
        devices.push_back(std::make_unique<VirtualDevice>(1, std::move(*description),
                                                          folder / "state", LinkModel::Settings{}));
        devices.back()->initialize("BUID", error);
        usbmux = std::make_unique<UsbmuxServer>(devices, "BUID");
    }
    // The server is reset before the devices it was given are cleared, and the folder is removed
    // last, with errors ignored.
    ~World() {
        usbmux.reset();
        devices.clear();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
    std::vector<std::unique_ptr<VirtualDevice>> devices;
    std::unique_ptr<UsbmuxServer> usbmux;
};

World& world() {
    static World w;
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> input(data, size);
    // The header is decoded only to exercise its reader; the result is not used.
    decodeUsbmuxHeader(input);
    // A new session is made for each input, but it works on the one shared device.
    LockdownSession session(*world().devices.front());
    // The input as a sequence of frames, the way a lockdown connection carries them.
    while (input.size() >= 4) {
        const auto length = decodeFrameLength(input);
        // A length running past the remaining bytes stops the loop; input.size() - 4 cannot wrap
        // because the loop needs at least 4 bytes.
        if (!length || *length > input.size() - 4)
            break;
        const Plist request = Plist::parse(input.subspan(4, *length));
        session.handle(request);
        // Every request goes to both the lockdown session and the usbmux server.
        world().usbmux->answer(request);
        input = input.subspan(4 + *length);
    }
    return 0;
}
