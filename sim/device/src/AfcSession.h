#pragma once

#include "AfcCodec.h"
#include "AfcTransferFault.h"
#include "SandboxPath.h"
#include "ServiceStream.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillo::devicesim {

class FaultPlan;

// What AFC's device information reports: the phone's model and its data partition.
struct AfcDeviceInfo {
    std::string model = "iPhone";
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;
};

// One AFC connection: file operations on a folder of the host (a device's media area or
// an app container), confined by SandboxPath. Every request gets exactly one answer that
// repeats its packet number; a request that makes no sense gets an error status.
class AfcSession {
public:
    struct Reply {
        std::uint64_t operation = afc::Status;
        std::vector<std::uint8_t> requestPart;
        std::vector<std::uint8_t> bulk;
        bool closeConnection = false;  // a "drop" fault: no answer, the link goes away
    };

    // Shares the device's armed AFC transfer fault, if any (see AfcTransferFault).
    AfcSession(std::filesystem::path root, FaultPlan* faults, AfcDeviceInfo info = {});
    ~AfcSession();
    AfcSession(const AfcSession&) = delete;
    AfcSession& operator=(const AfcSession&) = delete;

    Reply handle(std::uint64_t operation, std::span<const std::uint8_t> requestPart,
                 std::span<const std::uint8_t> bulk);
    // Answers packets until the client goes away or sends a packet that cannot be framed.
    void serve(ServiceStream& stream);

    static constexpr std::size_t kMaxOpenFiles = 256;
    static constexpr std::uint64_t kMaxReadLength = 8u << 20;

private:
    Reply readDirectory(const AfcRequest& request) const;
    Reply fileInfo(const AfcRequest& request) const;
    Reply deviceInfo() const;
    Reply makeDirectory(const AfcRequest& request) const;
    Reply makeLink(const AfcRequest& request) const;
    Reply removePath(const AfcRequest& request, bool withContents) const;
    Reply renamePath(const AfcRequest& request) const;
    Reply openFile(const AfcRequest& request);
    Reply readFile(const AfcRequest& request);
    Reply writeFile(const AfcRequest& request, std::span<const std::uint8_t> bulk);
    Reply seekFile(const AfcRequest& request) const;
    Reply tellFile(const AfcRequest& request) const;
    Reply setFileSize(const AfcRequest& request) const;
    Reply closeFile(const AfcRequest& request);

    // Host path of the request's path at offset; otherwise refusal holds the answer.
    std::optional<std::filesystem::path> hostPath(const AfcRequest& request, std::size_t offset,
                                                  Reply& refusal) const;
    std::optional<int> descriptor(const AfcRequest& request) const;
    // Applies the armed transfer faults to a transfer of n bytes; a reply when one fires.
    std::optional<Reply> transferFault(std::size_t n);

    SandboxPath root_;
    const AfcDeviceInfo info_;
    std::map<std::uint64_t, int> files_;
    std::uint64_t nextHandle_ = 1;
    std::shared_ptr<AfcTransferFault> transferFault_;
    FaultPlan* faults_;  // the device's armed faults; null when there are none to take
};

}  // namespace quillo::devicesim
