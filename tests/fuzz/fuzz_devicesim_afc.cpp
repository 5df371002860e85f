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

const std::filesystem::path& scratchRoot() {
    static const std::filesystem::path root = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillo-fuzz-afc-XXXXXX").string();
        return std::filesystem::path(::mkdtemp(pattern.data()));
    }();
    return root;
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
