// Feeds arbitrary bytes to the simulator's AFC packet decoding and request handling, as a
// hostile client on an AFC connection would, inside a scratch folder.

#include "AfcCodec.h"
#include "AfcSession.h"
#include "SandboxPath.h"

#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

namespace {

// A scratch folder for the whole run, removed when the fuzzer ends.
struct ScratchFolder {
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillo-fuzz-afc-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

const std::filesystem::path& scratchRoot() {
    static const ScratchFolder folder;
    return folder.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillo::devicesim;
    std::span<const std::uint8_t> input(data, size);
    const SandboxPath sandbox(scratchRoot());
    sandbox.resolve(std::string_view(reinterpret_cast<const char*>(data), size));

    AfcSession session(scratchRoot(), nullptr);
    while (input.size() >= kAfcHeaderSize) {
        const auto header = decodeAfcHeader(input);
        if (!header)
            break;
        input = input.subspan(kAfcHeaderSize);
        const std::size_t partLength =
            std::min<std::size_t>(header->thisLength - kAfcHeaderSize, input.size());
        const std::size_t bulkLength = std::min<std::size_t>(
            header->entireLength - header->thisLength, input.size() - partLength);
        session.handle(header->operation, input.first(partLength),
                       input.subspan(partLength, bulkLength));
        input = input.subspan(partLength + bulkLength);
    }
    return 0;
}
