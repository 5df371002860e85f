// MD5 digests (RFC 1321) as 32 lower-case hex digits, of memory, of files, or fed in pieces.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

// An MD5 computation fed in pieces.
class Md5Digest {
public:
    Md5Digest();
    ~Md5Digest();
    Md5Digest(const Md5Digest&) = delete;
    Md5Digest& operator=(const Md5Digest&) = delete;

    void Update(const void* data, size_t length);
    // The digest of everything fed so far; the computation then starts over.
    std::string FinalHex();

private:
    evp_md_ctx_st* context_;
};

std::string Md5Hex(std::string_view data);

// MD5 of a whole file. Returns 0 with `hex` set, or -1 when the file cannot be opened or read
// (traces "Can not open this file!\n").
int FileMd5Hex(const char* path, std::string* hex);

// True when two hex digests are equal without regard to letter case.
bool SameMd5(std::string_view a, std::string_view b);
