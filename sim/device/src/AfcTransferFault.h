#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

namespace quillo::devicesim {

// An armed AFC transfer fault, shared by every AFC connection of the device that opens while
// it waits, as a host may move one container's files over several connections at once: the
// file bytes of all of them are counted together, and the transfer that passes the limit
// meets the fault. An error fails that one transfer and is spent; a drop closes that
// connection and every other one that shares the fault at its next transfer, as a cable
// pulled out does.
class AfcTransferFault {
public:
    enum class Outcome { None, Error, Drop };

    AfcTransferFault(std::optional<std::uint64_t> errorAfter,
                     std::optional<std::uint64_t> dropAfter)
        : errorAfter_(errorAfter), dropAfter_(dropAfter) {}

    // Counts a transfer of n file bytes and tells what it meets.
    Outcome onTransfer(std::size_t n);
    // True once nothing is left to fire for a connection that opens now: the error fired or
    // none was armed, and the drop fired or none was armed.
    bool spent() const;

private:
    mutable std::mutex mutex_;
    std::uint64_t transferred_ = 0;
    std::optional<std::uint64_t> errorAfter_;
    std::optional<std::uint64_t> dropAfter_;
    bool dropped_ = false;
};

}  // namespace quillo::devicesim
