// Writes an answer's body into the HTTP server's response, shaped by the faults in force:
// cut after some bytes, stalled after some bytes, sent in chunks, or held to a bandwidth.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <memory>
#include <string>

#include "FaultBook.h"
#include "StopSignal.h"

namespace quillo::storesim {

// Where body bytes come from: a text in memory or a range of a file on disk.
class BodySource {
public:
    virtual ~BodySource() = default;
    virtual uint64_t Size() const = 0;
    // Copies up to `length` bytes from `offset` (relative to the source); returns the count.
    virtual size_t Read(uint64_t offset, char* buffer, size_t length) = 0;
};

std::shared_ptr<BodySource> TextSource(std::string text);
// Bytes [first, first + length) of the file; none when it cannot be opened.
std::shared_ptr<BodySource> FileSource(const std::string& path, uint64_t first, uint64_t length);

// Sets the body of `response`: chunked when `faults.chunked`, otherwise with a Content-Length.
void WriteBody(httplib::Response& response, std::shared_ptr<BodySource> source,
               const std::string& contentType, const ActiveFaults& faults, StopSignal& stop);

}  // namespace quillo::storesim
