/*
 * Computes MD5 digests through OpenSSL's EVP interface and formats them as lower-case hex.
 * Md5Digest owns an EVP context set up for MD5 when constructed; Update feeds it bytes, and
 * FinalHex finishes the digest, re-initialises the context and hex-encodes the result. Md5Hex and
 * FileMd5Hex both drive one Md5Digest, the latter reading the file in 1 MiB chunks. SameMd5
 * compares two hex strings without regard to letter case.
 */
#include "FileMd5.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <memory>

#include "common/Trace.h"

namespace {

// Large reads keep the per-call overhead negligible next to hashing.
constexpr size_t kReadChunkBytes = 1024 * 1024;

// Each byte becomes two digits, high nibble first, so the string is twice the digest length; 0x3A
// becomes "3a".
std::string ToHex(const unsigned char* digest, unsigned length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(length * 2, '0');
    for (unsigned i = 0; i < length; ++i) {
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 0xF];
    }
    return hex;
}

}  // namespace

Md5Digest::Md5Digest() : context_(EVP_MD_CTX_new()) {
    EVP_DigestInit_ex(context_, EVP_md5(), nullptr);
}

Md5Digest::~Md5Digest() {
    EVP_MD_CTX_free(context_);
}

void Md5Digest::Update(const void* data, size_t length) {
    EVP_DigestUpdate(context_, data, length);
}

std::string Md5Digest::FinalHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(context_, digest, &length);
    EVP_DigestInit_ex(context_, EVP_md5(), nullptr);
    return ToHex(digest, length);
}

std::string Md5Hex(std::string_view data) {
    Md5Digest digest;
    digest.Update(data.data(), data.size());
    return digest.FinalHex();
}

int FileMd5Hex(const char* path, std::string* hex) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        DebugTrace("Can not open this file!\n");
        return -1;
    }
    // Only a read-ahead hint; its result is ignored, and hashing works the same if the hint is
    // refused.
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    auto buffer = std::make_unique<char[]>(kReadChunkBytes);
    Md5Digest digest;
    ssize_t got = 0;
    // The loop stops at end of file (0) or on an error (-1); `got` keeps that last result for the
    // check below.
    while ((got = read(fd, buffer.get(), kReadChunkBytes)) > 0) {
        digest.Update(buffer.get(), static_cast<size_t>(got));
    }
    close(fd);
    // A read error partway through drops the partial digest and reports the same -1 as an open
    // failure.
    if (got < 0) {
        DebugTrace("Can not open this file!\n");
        return -1;
    }
    *hex = digest.FinalHex();
    return 0;
}

bool SameMd5(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // Only ASCII A-Z is folded, so "3A9F" matches "3a9f".
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}
