/*
 * Turns a BodySource into an httplib response body, applying the body-shaping faults of one
 * request. WriteBody takes one of three paths. A chunked fault gives a chunked provider. With no
 * stall, close or bandwidth fault and at most 1 MiB, the body goes out as one string. Otherwise a
 * sized provider calls Shaper::WritePiece for each piece. The shared Shaper keeps the source, the
 * faults and the once-only stall flag across the server's repeated calls; it holds a pointer to
 * the caller's StopSignal, which must outlive the response.
 */
#include "BodyWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace quillo::storesim {

namespace {

// Upper bound on one piece from the sized provider, whatever length the server asks for.
constexpr size_t kPieceBytes = 16 * 1024;
// Bodies up to this size are handed over whole; larger ones are streamed from their source.
constexpr uint64_t kWholeBodyBytes = 1024 * 1024;

class MemorySource : public BodySource {
public:
    explicit MemorySource(std::string text) : text_(std::move(text)) {}
    uint64_t Size() const override { return text_.size(); }
    size_t Read(uint64_t offset, char* buffer, size_t length) override {
        // The count is clipped so a read near the end of the text returns only the bytes left.
        size_t count = std::min<uint64_t>(length, text_.size() - offset);
        std::copy_n(text_.data() + offset, count, buffer);
        return count;
    }

private:
    std::string text_;
};

class FileRangeSource : public BodySource {
public:
    FileRangeSource(std::FILE* file, uint64_t first, uint64_t length)
        : file_(file), first_(first), length_(length) {}
    // Owns the file opened by FileSource and closes it when the last shared pointer goes away.
    ~FileRangeSource() override { std::fclose(file_); }
    uint64_t Size() const override { return length_; }
    size_t Read(uint64_t offset, char* buffer, size_t length) override {
        size_t count = std::min<uint64_t>(length, length_ - offset);
        // Seeks on every call because offsets are relative to the range: offset 10 in a range
        // starting at byte 4096 reads file byte 4106. A failed seek returns 0, which the writers
        // treat as the end of the answer.
        if (fseeko(file_, static_cast<off_t>(first_ + offset), SEEK_SET) != 0) {
            return 0;
        }
        return std::fread(buffer, 1, count, file_);
    }

private:
    std::FILE* file_;
    uint64_t first_;
    uint64_t length_;
};

// The state of one body being written; the server calls the provider again and again.
struct Shaper {
    std::shared_ptr<BodySource> source;
    ActiveFaults faults;
    StopSignal* stop;
    // Set once the stall has been served, so later pieces past afterBytes do not wait again.
    bool stalled = false;

    // How many bytes may go out from `offset` before the next fault point.
    size_t Allowance(uint64_t offset, size_t wanted) const {
        uint64_t allowed = wanted;
        // WritePiece has already ended the answer once offset reached close.afterBytes, so the
        // difference is positive: afterBytes 100000 at offset 98304 allows 1696 bytes.
        if (faults.close) {
            allowed = std::min<uint64_t>(allowed,
                                         static_cast<uint64_t>(faults.close->afterBytes) - offset);
        }
        // Before the stall, a piece stops exactly at afterBytes so the pause falls on that byte;
        // afterBytes 65536 at offset 60000 allows 5536 bytes.
        if (faults.stall && !stalled && offset < static_cast<uint64_t>(faults.stall->afterBytes)) {
            allowed = std::min<uint64_t>(allowed,
                                         static_cast<uint64_t>(faults.stall->afterBytes) - offset);
        }
        // A twentieth of a second's worth per piece, at least one byte: 100000 bytes per second
        // gives 5000-byte pieces.
        if (faults.bandwidth) {
            allowed = std::min<uint64_t>(
                allowed, std::max<int64_t>(1, faults.bandwidth->bytesPerSecond / 20));
        }
        return static_cast<size_t>(allowed);
    }

    // Writes the next piece from `offset`; false ends the answer by closing the connection.
    bool WritePiece(uint64_t offset, size_t wanted, httplib::DataSink& sink) {
        if (faults.close && offset >= static_cast<uint64_t>(faults.close->afterBytes)) {
            return false;
        }
        // The stall happens at the first piece starting at or past afterBytes; a false from Sleep
        // ends the answer.
        if (faults.stall && !stalled && offset >= static_cast<uint64_t>(faults.stall->afterBytes)) {
            stalled = true;
            if (!stop->Sleep(std::chrono::seconds(faults.stall->seconds))) {
                return false;
            }
        }
        // The server's wanted length is capped by kPieceBytes and then by the fault limits.
        std::vector<char> piece(Allowance(offset, std::min(wanted, kPieceBytes)));
        size_t count = source->Read(offset, piece.data(), piece.size());
        // A zero-byte read or a failed sink write ends the answer instead of sending a short body.
        if (count == 0 || !sink.write(piece.data(), count)) {
            return false;
        }
        if (faults.bandwidth) {
            // Waits as long as the piece takes at the set rate: 5000 bytes at 100000 bytes per
            // second is 50000 microseconds.
            auto micros = static_cast<int64_t>(count) * 1000000 / faults.bandwidth->bytesPerSecond;
            return stop->Sleep(std::chrono::microseconds(micros));
        }
        return true;
    }
};

}  // namespace

std::shared_ptr<BodySource> TextSource(std::string text) {
    return std::make_shared<MemorySource>(std::move(text));
}

std::shared_ptr<BodySource> FileSource(const std::string& path, uint64_t first, uint64_t length) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // The range is not checked against the file size here.
    if (file == nullptr) {
        return nullptr;
    }
    return std::make_shared<FileRangeSource>(file, first, length);
}

void WriteBody(httplib::Response& response, std::shared_ptr<BodySource> source,
               const std::string& contentType, const ActiveFaults& faults, StopSignal& stop) {
    // Shared so the provider lambdas keep the source and Shaper state alive after WriteBody
    // returns.
    auto shaper = std::make_shared<Shaper>(Shaper{std::move(source), faults, &stop});
    // On this path only the chunk size shapes the body; stall, close and bandwidth faults are not
    // applied.
    if (faults.chunked) {
        auto chunkBytes = static_cast<size_t>(faults.chunked->chunkBytes);
        // Bytes already sent, carried between provider calls.
        auto written = std::make_shared<uint64_t>(0);
        response.set_chunked_content_provider(
            contentType, [shaper, written, chunkBytes](size_t, httplib::DataSink& sink) {
                uint64_t size = shaper->source->Size();
                if (*written >= size) {
                    sink.done();
                    return true;
                }
                // chunkBytes 0 sends the rest in one chunk; otherwise a 10000-byte body with
                // chunkBytes 4096 goes out as 4096, 4096 and 1808 bytes, then done().
                size_t wanted = chunkBytes == 0 ? static_cast<size_t>(size - *written) : chunkBytes;
                std::string chunk(std::min<uint64_t>(wanted, size - *written), '\0');
                size_t count = shaper->source->Read(*written, chunk.data(), chunk.size());
                *written += count;
                return count > 0 && sink.write(chunk.data(), count);
            });
        return;
    }
    uint64_t size = shaper->source->Size();
    if (!faults.ShapesBody() && size <= kWholeBodyBytes) {
        std::string whole(size, '\0');
        // Resized to the count actually read, so a short read yields a shorter body.
        whole.resize(shaper->source->Read(0, whole.data(), whole.size()));
        response.set_content(std::move(whole), contentType.c_str());
    } else {
        // Larger or shaped bodies declare their full size up front and are written piece by piece.
        response.set_content_provider(
            size, contentType, [shaper](size_t offset, size_t length, httplib::DataSink& sink) {
                return shaper->WritePiece(offset, length, sink);
            });
    }
}

}  // namespace quillo::storesim
