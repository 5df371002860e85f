/*
 * Splits an address into a UrlInfo record: an optional scheme that picks TLS and the default port,
 * optional user information, a host cut to kMaxHostChars, an optional decimal port and the
 * remaining path, whose last segment is the file name. A bad port resets the record and fails.
 */
#include "UrlInfo.h"

#include <strings.h>

#include <string_view>

namespace {

// Splits "user[:password]" into the record.
void SetUserInfo(UrlInfo* url, std::string_view userInfo) {
    // With no colon, substr(0, npos) keeps the whole text as the user and leaves the password
    // empty.
    size_t colon = userInfo.find(':');
    url->user = std::string(userInfo.substr(0, colon));
    if (colon != std::string_view::npos) {
        url->password = std::string(userInfo.substr(colon + 1));
    }
}

// Decimal port of 1 to 65535 written with digits only.
bool ParsePort(std::string_view text, int32_t* port) {
    // Five digits cover 65535 and keep the int32 accumulation from overflowing.
    if (text.empty() || text.size() > 5) {
        return false;
    }
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value == 0 || value > 65535) {
        return false;
    }
    *port = value;
    return true;
}

}  // namespace

int ParserUrl(UrlInfo* url, const char* address) {
    if (url == nullptr) {
        return -1;
    }
    *url = UrlInfo{};
    if (address == nullptr) {
        return -1;
    }
    std::string_view rest(address);

    // A scheme only counts before the first "/", so a ":/" inside a query is left alone.
    size_t schemeEnd = rest.find(":/");
    if (schemeEnd != std::string_view::npos && schemeEnd + 1 == rest.find('/')) {
        url->scheme = std::string(rest.substr(0, schemeEnd));
        url->secure = strcasecmp(url->scheme.c_str(), "https") == 0;
        url->port = url->secure ? 443 : 80;
        rest.remove_prefix(schemeEnd + 2);
        if (!rest.empty() && rest.front() == '/') {
            rest.remove_prefix(1);
        }
    }

    // A leading '.' or '/' means a relative address with no host.
    if (!rest.empty() && rest.front() != '.' && rest.front() != '/') {
        size_t at = rest.find('@');
        if (at != std::string_view::npos && at < rest.find('/')) {
            SetUserInfo(url, rest.substr(0, at));
            rest.remove_prefix(at + 1);
        }
        size_t hostEnd = rest.find_first_of("/:");
        std::string_view host = rest.substr(0, hostEnd);
        url->host = std::string(host.substr(0, kMaxHostChars));
        // Removes the untruncated host length, so rest still starts at ':' or '/'.
        rest.remove_prefix(host.size());
        if (!rest.empty() && rest.front() == ':') {
            // "h:8080/p": rest ":8080/p", portEnd 5, port text "8080", rest becomes "/p".
            size_t portEnd = rest.find('/');
            if (!ParsePort(
                    rest.substr(1, portEnd == std::string_view::npos ? rest.npos : portEnd - 1),
                    &url->port)) {
                *url = UrlInfo{};
                return -1;
            }
            rest.remove_prefix(portEnd == std::string_view::npos ? rest.size() : portEnd);
        }
    }

    url->path = rest.empty() ? "/" : std::string(rest);
    // With no slash, npos + 1 wraps to 0, so the whole path is the file name.
    url->fileName = url->path.substr(url->path.rfind('/') + 1);
    return 0;
}
