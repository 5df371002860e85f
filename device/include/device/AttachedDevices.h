// The devices usbmuxd lists as attached at this moment, each with the name it tells without
// pairing, for a listing that does not start the device services.
#pragma once

#include <string>
#include <vector>

struct AttachedDevice {
    std::string udid;
    std::string name;  // empty when the device does not tell it
};

// Fills `devices` in usbmuxd's order, each UDID once; false when usbmuxd cannot be reached.
bool ListAttachedDevices(std::vector<AttachedDevice>& devices);
