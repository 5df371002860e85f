// A parsed package or service address: the pieces the HTTP transfer needs to connect and to
// write a request line. An "https" address is fetched over TLS (port 443 unless one is given);
// every other address with plain HTTP.
#pragma once

#include <cstdint>
#include <string>

struct UrlInfo {
    std::string scheme;    // text before ":/", if any
    std::string user;      // user information before an at sign, if any; not used
    std::string password;  // after the user's ":", if any; not used
    std::string host;      // at most kMaxHostChars characters; empty for a relative address
    std::string path;      // from the first "/" after the host, query included; "/" when empty
    std::string fileName;  // text after the last "/" of the path
    int32_t port = 80;
    bool secure = false;  // scheme "https", in any case
};

inline constexpr size_t kMaxHostChars = 255;

// Parses `address` into `url`. Returns 0, or -1 for a missing address or a port that is not
// all decimal digits (the record is then reset). A relative address ("/x") leaves the host
// empty, so connecting to it fails.
int ParserUrl(UrlInfo* url, const char* address);
