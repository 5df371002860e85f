// Status messages of the installation proxy (any property list, XML or binary): the handler
// reports them and ends the step only on "Complete" or an "Error".
#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

#include "InstallTracker.h"
#include "PackageInstaller.h"

namespace {

void IgnoreReport(int, int, int, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plist_t status = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), &status);
    if (status == nullptr) {
        return 0;
    }
    plist_t command = plist_new_dict();
    plist_dict_set_item(command, "Command", plist_new_string("Install"));
    const StepReporter reporter(&IgnoreReport);
    InstallTracker tracker(reporter);
    tracker.Begin();
    // The handler runs on a status thread of its own, as the installation proxy calls it: what
    // it keeps per thread ends with that thread, while the tracker is still alive.
    std::thread([&] { InstallStatusHandler(command, status, &tracker); }).join();
    const bool isDict = plist_get_node_type(status) == PLIST_DICT;
    const plist_t error = isDict ? plist_dict_get_item(status, "Error") : nullptr;
    if (error != nullptr && plist_get_node_type(error) == PLIST_STRING &&
        (!tracker.Done() || tracker.Succeeded())) {
        std::abort();  // a refusal always ends the step as failed
    }
    plist_free(command);
    plist_free(status);
    return 0;
}
