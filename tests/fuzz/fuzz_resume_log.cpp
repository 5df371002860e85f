// Resume logs from disk (any bytes, with the checksum sealed or not): a part resumes only
// from a plan that stays inside the file, and handing out its segments always ends.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "DownloadLog.h"
#include "FileMd5.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/quillo-fuzz-log-XXXXXX";
        return std::string(mkdtemp(pattern)) + "/";
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte chooses whether the log carries a correct checksum of its record, so the
    // record's numbers are explored and not only the checksum comparison.
    bool seal = data[0] & 1;
    std::string log(reinterpret_cast<const char*>(data + 1), size - 1);
    if (seal && log.size() == kLogFileBytes) {
        log.replace(0, kLogHeaderBytes, Md5Hex(std::string_view(log).substr(kLogHeaderBytes)));
    }
    std::string part = Folder() + "part.ipa";
    std::ofstream(part + ".cdl", std::ios::binary) << "data";
    std::ofstream(part + ".cdlog", std::ios::binary) << log;

    DownloadLogRecord record;
    LoadDownloadLogInfo((part + ".cdlog").c_str(), nullptr, &record);
    DlFileInfo info;
    if (InitDlFileInfo(&info, part.c_str(), nullptr, 3 * kSegmentBytes + 1) != 0) {
        std::abort();
    }
    const DownloadLogRecord& plan = info.record;
    if (plan.filesize == 0 || plan.segsize != kSegmentBytes || info.nextOffset > plan.filesize) {
        std::abort();
    }
    for (const SegmentSpan& span : plan.seg) {
        if (span.cur > span.end || span.end > plan.filesize) {
            std::abort();
        }
    }
    SegmentSpan span;
    uint64_t steps = 0;
    while (NextSegment(&info, &span) == 0) {
        if (span.cur >= span.end || span.end > plan.filesize ||
            ++steps > plan.filesize / kSegmentBytes + 1) {
            std::abort();
        }
    }
    unlink((part + ".cdl").c_str());
    unlink((part + ".cdlog").c_str());
    return 0;
}
