/*
 * Fetches and reads a catalogue app's download information. SetAppInfoServer stores a parsed
 * server address under a mutex. GetDownloadAppInfo copies that address, sends one GET with the app
 * id and a minute counter appended, reads the header and a Content-Length-sized body, and cuts the
 * body after its first '}'. ParseAppFileInfo walks that text one member at a time with a flat
 * scanner (no nesting, escapes kept as written), passes each key through StoreMember into an
 * AppFileInfo, and then checks the fields that name the task's files. GetPacketLen turns a part's
 * address into its length.
 */
#include "AppInfo.h"
#include "download/DownloadEngine.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "HttpRange.h"
#include "common/Trace.h"
#include "platform/Ticks.h"

namespace {

// The info answer is a small object; anything far larger is not one.
constexpr int64_t kMaxInfoBodyBytes = 1024 * 1024;
// The whole HTTP header must arrive within this first read; if it does not, FindHeaderEnd fails
// and the request returns -1.
constexpr size_t kFirstReadBytes = 4095;

// Guards g_server. GetDownloadAppInfo copies the value under the lock, so a concurrent
// SetAppInfoServer cannot change the address in the middle of a request.
std::mutex g_serverMutex;
std::optional<UrlInfo> g_server;

// Reads an integer leniently: it skips spaces and tabs, takes one sign, then reads digits up to
// the first non-digit. Trailing text is ignored, and text with no digits gives 0. Example: " -42x"
// gives -42.
int64_t DecimalValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = i < text.size() && text[i] == '-';
    if (negative || (i < text.size() && text[i] == '+')) {
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // This check keeps value * 10 + 9 inside int64, so a run of twenty nines stops after 18
        // digits and yields 999999999999999999.
        if (value > (INT64_MAX - 9) / 10) {
            break;
        }
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// A member value: `quoted` holds the text between the quotes when the value had them.
struct MemberValue {
    // Runs from the value's first non-blank character up to the ending ',' or '}', with quotes and
    // trailing blanks included.
    std::string_view raw;
    std::optional<std::string_view> quoted;
};

// Text keys take only quoted values, so an unquoted value (a number or null) sets the field to
// none. Numeric keys read the raw text. Unknown keys are ignored, and a repeated key overwrites
// the earlier one.
void StoreMember(std::string_view key, const MemberValue& value, AppFileInfo* info) {
    auto text = [&](std::optional<std::string>* field) {
        *field =
            value.quoted ? std::optional<std::string>(std::string(*value.quoted)) : std::nullopt;
    };
    struct TextKey {
        std::string_view key;
        std::optional<std::string> AppFileInfo::*field;
    };
    // Maps each text key to its field through a pointer to member, so one exact, case-sensitive
    // loop handles all sixteen text members.
    static constexpr TextKey kTextKeys[] = {
        {"sinf", &AppFileInfo::sinf},
        {"id", &AppFileInfo::id},
        {"head", &AppFileInfo::head},
        {"diffUrl", &AppFileInfo::diffUrl},
        {"diffMd5", &AppFileInfo::diffMd5},
        {"url", &AppFileInfo::url},
        {"type", &AppFileInfo::type},
        {"md5", &AppFileInfo::md5},
        {"chunkHashes", &AppFileInfo::chunkHashes},
        {"chunkClearHashes", &AppFileInfo::chunkClearHashes},
        {"simpleName", &AppFileInfo::simpleName},
        {"category", &AppFileInfo::category},
        {"iconUrl", &AppFileInfo::iconUrl},
        {"name", &AppFileInfo::name},
        {"bundleId", &AppFileInfo::bundleId},
        {"version", &AppFileInfo::version},
    };
    for (const TextKey& entry : kTextKeys) {
        if (entry.key == key) {
            text(&(info->*entry.field));
            if (key == "sinf") {
                // sinfLength follows sinf and is 0 when sinf was missing or unquoted.
                info->sinfLength = info->sinf ? int64_t(info->sinf->size()) : 0;
            }
            return;
        }
    }
    if (key == "chunkSize") {
        info->chunkSize = DecimalValue(value.raw);
    } else if (key == "urlType") {
        // Any nonzero value becomes 1, so urlType is only ever 0 or 1.
        info->urlType = DecimalValue(value.raw) != 0 ? 1 : 0;
    } else if (key == "device") {
        info->device = DecimalValue(value.raw);
    } else if (key == "size") {
        // "size" is read only from a quoted value: "size":"1234" gives 1234, while "size":1234
        // gives 0.
        info->size = value.quoted ? DecimalValue(*value.quoted) : 0;
    }
}

// The value of the member starting at `from`; `end` receives the position of the ',' or '}'
// that ends it. False when a quoted value has no closing quote.
bool ReadValue(std::string_view text, size_t from, MemberValue* value, size_t* end) {
    while (from < text.size() &&
           (text[from] == ' ' || text[from] == '\t' || text[from] == '\r' || text[from] == '\n')) {
        ++from;
    }
    size_t after = from;
    if (from < text.size() && text[from] == '"') {
        size_t close = from + 1;
        // The closing quote is the first '"' not directly preceded by a backslash, so the scan
        // runs past \" inside the value.
        while (close < text.size() && (text[close] != '"' || text[close - 1] == '\\')) {
            ++close;
        }
        if (close >= text.size()) {
            return false;
        }
        value->quoted = text.substr(from + 1, close - from - 1);
        after = close + 1;
    }
    *end = text.find_first_of(",}", after);
    if (*end == std::string_view::npos) {
        return false;
    }
    value->raw = text.substr(from, *end - from);
    return true;
}

}  // namespace

// Bundle id and version are joined into file names inside the save folder, so separators, control
// bytes and "."/".." are refused. Empty text passes.
bool IsSafeNamePart(std::string_view text) {
    if (text == "." || text == "..") {
        return false;
    }
    return std::none_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || c == '/' || c == '\\';
    });
}

int ParseAppFileInfo(std::string_view text, AppFileInfo* info) {
    *info = AppFileInfo{};
    // The object must have a '{' and a '}' after it. Otherwise the result is -1 with only `text`
    // set.
    info->text = std::string(text);
    size_t open = text.find('{');
    if (open == std::string_view::npos || text.find('}', open) == std::string_view::npos) {
        DebugTrace("%s[%d]\n", __func__, __LINE__);
        return -1;
    }
    // Set when the word appears anywhere after the '{', whether in a key or in a value.
    info->newsstand = text.find("newsstand", open) != std::string_view::npos ? 1 : 0;
    size_t pos = open + 1;
    for (bool finished = false; !finished;) {
        size_t memberEnd = text.find_first_of(",}", pos);
        if (memberEnd == std::string_view::npos) {
            DebugTrace("%s[%d] [%s]\n", __func__, __LINE__, std::string(text.substr(pos)).c_str());
            return -1;
        }
        // The key is the next quoted text after pos, then a ':'. A segment without them is
        // skipped; for "{}" the loop ends on the '}' and the required-field check then fails.
        size_t keyOpen = text.find('"', pos);
        size_t keyClose = keyOpen == std::string_view::npos ? keyOpen : text.find('"', keyOpen + 1);
        size_t colon = keyClose == std::string_view::npos ? keyClose : text.find(':', keyClose + 1);
        if (colon == std::string_view::npos) {
            finished = text[memberEnd] == '}';
            pos = memberEnd + 1;
            continue;
        }
        std::string_view key = text.substr(keyOpen + 1, keyClose - keyOpen - 1);
        MemberValue value;
        // ReadValue moves memberEnd past a quoted value, so the next member begins after the real
        // end of this value.
        if (!ReadValue(text, colon + 1, &value, &memberEnd)) {
            DebugTrace("%s[%d] [%s]\n", __func__, __LINE__, std::string(text.substr(pos)).c_str());
            return -1;
        }
        finished = text[memberEnd] == '}';
        pos = memberEnd + 1;
        // "state" returns at once for 2 (refused, -1) and 3 (withdrawn, 1), and members after it
        // are not read. In both cases info keeps the fields already stored. 1 marks the info
        // usable, and any other value is ignored.
        if (key == "state") {
            int64_t state = DecimalValue(value.raw);
            if (state == 1) {
                info->state = 1;
            } else if (state == 2) {
                info->state = 0;
                return -1;
            } else if (state == 3) {
                info->state = -1;
                return 1;
            }
            continue;
        }
        StoreMember(key, value, info);
    }
    // "url" is not required here. PlanFromInfo checks for it.
    bool complete = info->type && info->iconUrl && info->bundleId && info->version;
    if (complete && IsSafeNamePart(*info->bundleId) && IsSafeNamePart(*info->version)) {
        return 0;
    }
    auto show = [](const std::optional<std::string>& field) {
        return field ? field->c_str() : "(null)";
    };
    DebugTrace("#--%s[%d] %s %s %s %s %d--#\n", __func__, __LINE__, show(info->type),
               show(info->iconUrl), show(info->bundleId), show(info->version), info->state);
    *info = AppFileInfo{};
    DebugTrace("%s[%d] error!\n", __func__, __LINE__);
    return -1;
}

void SetAppInfoServer(const char* address) {
    UrlInfo url;
    std::lock_guard lock(g_serverMutex);
    // A null or unparsable address clears the server, and GetDownloadAppInfo then returns -1 until
    // a valid one is set.
    if (address && ParserUrl(&url, address) == 0) {
        g_server = url;
    } else {
        g_server.reset();
    }
}

// Version is not sent. Each call opens one connection, and a single Deadline covers the connect,
// the send and every receive.
int GetDownloadAppInfo(std::string* answer, const char* appid, const char* /*version*/) {
    std::optional<UrlInfo> server;
    {
        std::lock_guard lock(g_serverMutex);
        server = g_server;
    }
    if (!server) {
        return -1;
    }
    Deadline deadline;
    Socket socket = Connect(server->host.c_str(), server->port, deadline, server->secure);
    if (socket == kInvalidSocket) {
        DebugTrace("%s[%d] Connect failure\n", __func__, __LINE__);
        return -1;
    }
    // Closes the socket on every return path below.
    struct Closer {
        Socket socket;
        ~Closer() { CloseSocket(socket); }
    } closer{socket};
    // Example: path "/ginfo?detail=true&id=", appid "123", 180000 ticks gives
    // "/ginfo?detail=true&id=123&time=3". The number changes once a minute.
    std::string target = server->path + appid + "&time=" +
                         std::to_string(static_cast<unsigned long>(GetTickCount() / 60000));
    std::string request = FormatTextRequest("GET", target, server->host, 0);
    if (SendData(socket, request.data(), request.size(), deadline) != 0) {
        DebugTrace("%s[%d] http Send data failure\n", __func__, __LINE__);
        return -1;
    }
    SleepMs(1);
    std::string reply(kFirstReadBytes, '\0');
    long got = ReceiveData(socket, reply.data(), kFirstReadBytes, deadline);
    if (got <= 0) {
        DebugTrace("%s[%d] http receive data failure revlen = %d\n", __func__, __LINE__, int(got));
        return -1;
    }
    reply.resize(static_cast<size_t>(got));
    size_t bodyStart = FindHeaderEnd(reply);
    if (bodyStart == std::string::npos) {
        DebugTrace("%s[%d] can't find http body\n", __func__, __LINE__);
        return -1;
    }
    // The header keeps its last line end, so a Content-Length on that line is read too.
    std::string_view header = HttpHeaderText(reply);
    int code = GetHttpReplyCode(header);
    if (code != 200) {
        DebugTrace("http reply value = %d\n", code);
        // A non-200 status or a missing length returns 1, while network and size failures return
        // -1. PlanFromInfo counts both as a failed attempt.
        return 1;
    }
    int64_t length = GetHttpReplayPackLength(header);
    if (length <= 0) {
        DebugTrace("GetHttpReplayPackLength = %lld\n", static_cast<long long>(length));
        return 1;
    }
    if (length > kMaxInfoBodyBytes) {
        DebugTrace("malloc downloadbufinfo failure\n");
        return -1;
    }
    // Bytes after Content-Length in the first read are dropped. The loop reads the rest in blocks
    // of up to 4096 bytes until the length is reached.
    std::string body = reply.substr(bodyStart, static_cast<size_t>(length));
    while (body.size() < static_cast<size_t>(length)) {
        char chunk[4096];
        size_t want = std::min(sizeof chunk, static_cast<size_t>(length) - body.size());
        long more = ReceiveData(socket, chunk, want, deadline);
        if (more <= 0) {
            DebugTrace("%s[%d] ReceiveData rest data failure ret = %d\n", __func__, __LINE__,
                       int(more));
            return -1;
        }
        body.append(chunk, static_cast<size_t>(more));
    }
    // The answer ends at its first '}', so "{\"a\":1}\r\n" becomes "{\"a\":1}". A body with no '}'
    // gives -1.
    size_t close = body.find('}');
    if (close == std::string::npos) {
        return -1;
    }
    body.resize(close + 1);
    *answer = std::move(body);
    return 0;
}

int64_t GetPacketLen(const char* address, const char* cookie) {
    UrlInfo url;
    // A bad address returns 0, the same value as a network failure, so callers' size == 0 check
    // covers both.
    if (!address || ParserUrl(&url, address) != 0) {
        DebugTrace("%s[%d] ParserUrl error!\n", __func__, __LINE__);
        return 0;
    }
    return GetContentLength(url, cookie);
}
