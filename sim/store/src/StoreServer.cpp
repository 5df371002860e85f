/*
 * Runs the simulated store. Start builds each catalogue app's packages into the work folder and
 * loads the configured faults. It then binds the HTTP server to a loopback port, puts one or two
 * RecordingRelay listeners in front of it, and serves on a thread of its own. Every answering
 * route records the request in journal_ and takes the faults that touch it from faults_: a status
 * fault ends the answer at once, while other faults shape headers, redirects, ranges or the body
 * writer. BaseUrl reads the relay ports, so serving begins only after the relays listen.
 */
#include "StoreServer.h"

#include <charconv>
#include <filesystem>
#include <regex>

#include "BodyWriter.h"
#include "Json.h"

namespace quillo::storesim {

namespace {

constexpr char kJson[] = "application/json";
constexpr char kPlainText[] = "text/plain";

// Accepts only a whole decimal text that fits int64_t, with an optional leading minus. An empty
// text, trailing bytes as in "12a", or an overflow all give none.
std::optional<int64_t> ParseNumber(std::string_view text) {
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The request target as it stood in the request line of `head`.
std::string TargetOf(const std::string& head) {
    // Takes the text between the first and second spaces, so "GET /pkg/3/a.ipa HTTP/1.1" gives
    // "/pkg/3/a.ipa". Without a second space the result is empty.
    size_t start = head.find(' ');
    size_t end = start == std::string::npos ? start : head.find(' ', start + 1);
    return end == std::string::npos ? std::string() : head.substr(start + 1, end - start - 1);
}

// Strips "http://host" from an absolute-form path.
std::string OriginPath(const std::string& path) {
    if (path.rfind("http://", 0) != 0) {
        return path;
    }
    size_t slash = path.find('/', 7);
    return slash == std::string::npos ? "/" : path.substr(slash);
}

// Start offset and byte count, rather than the inclusive end that the header uses.
struct ByteRange {
    uint64_t first = 0;
    uint64_t length = 0;
};

// "bytes=a-b", "bytes=a-" or "bytes=-n" against a file of `size` bytes.
std::optional<ByteRange> ParseRange(const std::string& value, uint64_t size) {
    // Case-insensitive, with spaces allowed around each token. Only a single range matches, so a
    // list such as "bytes=0-1,5-6" fails here and the caller answers it with 416.
    static const std::regex pattern(R"(\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*)", std::regex::icase);
    std::smatch match;
    if (!std::regex_match(value, match, pattern) ||
        (match[1].length() == 0 && match[2].length() == 0)) {
        return std::nullopt;
    }
    auto first = ParseNumber(match[1].str());
    auto last = ParseNumber(match[2].str());
    if (!first) {  // suffix: the last n bytes
        if (!last || *last <= 0) {
            return std::nullopt;
        }
        // A suffix larger than the file is clamped to the whole file: "bytes=-100" on 1000 bytes
        // gives first 900 and length 100, while "bytes=-5000" gives first 0 and length 1000.
        // "bytes=-0" was refused above.
        uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(*last), size);
        return ByteRange{size - count, count};
    }
    auto from = static_cast<uint64_t>(*first);
    uint64_t to = last ? static_cast<uint64_t>(*last) : size - 1;
    // A start at or past the end, or an end before the start, cannot be satisfied. An end past the
    // file is clamped, so "bytes=900-5000" on 1000 bytes gives first 900 and length 100.
    if (from >= size || (last && to < from)) {
        return std::nullopt;
    }
    to = std::min(to, size - 1);
    return ByteRange{from, to - from + 1};
}

// The "type" field is written only when the description sets it; AnswerInfo instead writes "1"
// when it is absent.
std::string CatalogueEntry(const CatalogApp& app) {
    JsonObjectText entry;
    entry.Number("id", app.id)
        .Text("bundleId", app.bundleId)
        .Text("version", app.version)
        .Text("osVersion", app.osVersion)
        .Text("appleCode", app.appleCode)
        .Text("safeCode", app.safeCode)
        .Text("loseSafeCode", app.loseSafeCode)
        .Text("simpleName", app.simpleName);
    if (app.type) {
        entry.Number("type", *app.type);
    }
    return entry.Close();
}

// Writes four fields named from `prefix`; prefix "first" gives firstUrl, firstSize, firstMd5 and
// firstFile. The URL joins `base` with the file's URL path, and the File field holds the path on
// disk.
void AddFile(JsonObjectText* object, const std::string& prefix, const ServedFile& file,
             const std::string& base) {
    object->Text(prefix + "Url", base + file.urlPath)
        .Number(prefix + "Size", static_cast<int64_t>(file.size))
        .Text(prefix + "Md5", file.md5)
        .Text(prefix + "File", file.diskPath);
}

}  // namespace

StoreServer::StoreServer(StoreDescription description, std::string workFolder, std::string urlHost,
                         std::optional<StoreTls> tls)
    : description_(std::move(description)),
      workFolder_(std::move(workFolder)),
      urlHost_(std::move(urlHost)),
      tls_(std::move(tls)) {}

// Stopping here ends the relays and joins the server thread before the members they use are
// destroyed.
StoreServer::~StoreServer() {
    Stop();
}

bool StoreServer::Start(int port, std::string* error) {
    try {
        // Any exception thrown while building packages becomes `error`. Nothing is listening yet
        // when that happens.
        std::filesystem::create_directories(workFolder_);
        PackageBuilder builder(workFolder_);
        for (const CatalogApp& app : description_.apps) {
            // An app whose id repeats replaces the earlier entry. The stored pointer stays valid
            // only while description_.apps is left unchanged.
            files_[app.id] = AppFiles{&app, builder.Build(app)};
        }
    } catch (const std::exception& failure) {
        *error = failure.what();
        return false;
    }
    for (const FaultRule& fault : description_.faults) {
        faults_.Add(fault);
    }
    InstallRoutes();
    // The server listens only on loopback at a port the system chooses. Clients reach it through
    // the relays, which are built with journal_ and this port.
    int serverPort = server_.bind_to_any_port("127.0.0.1");
    if (serverPort <= 0) {
        *error = "cannot bind the server's loopback port";
        return false;
    }
    relay_ = std::make_unique<RecordingRelay>(journal_, serverPort);
    // Port 0 asks for any free port; Port() then reports the one the relay got.
    if (!relay_->Listen("127.0.0.1", port)) {
        *error = "cannot listen on port " + std::to_string(port);
        return false;
    }
    relay_->Start();
    if (tls_) {
        tlsRelay_ = std::make_unique<RecordingRelay>(journal_, serverPort);
        if (!tlsRelay_->UseTls(tls_->certificateFile, tls_->keyFile, error)) {
            return false;
        }
        // The TLS relay always takes a free port; the port is published through TlsPort().
        if (!tlsRelay_->Listen("127.0.0.1", 0)) {
            *error = "cannot listen on a TLS port";
            return false;
        }
        tlsRelay_->Start();
    }
    // Served once both relays are set: the answers name their ports. Until then, connections
    // wait in the bound socket's backlog.
    serverThread_ = std::thread([this] { server_.listen_after_bind(); });
    return true;
}

void StoreServer::Stop() {
    // stop_ is raised first because every WriteBody call in this file is handed stop_. The
    // server's stop and the join then wait for its worker threads.
    stop_.Raise();
    for (RecordingRelay* relay : {relay_.get(), tlsRelay_.get()}) {
        if (relay != nullptr) {
            relay->Stop();
        }
    }
    server_.stop();
    if (serverThread_.joinable()) {
        serverThread_.join();
    }
}

void StoreServer::InstallRoutes() {
    using httplib::Request;
    using httplib::Response;
    // Stalled answers hold their thread; the engine runs up to 25 transfers at once.
    server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // With one request per connection, the remote port that Record passes to journal_.TakeRawHead
    // identifies a single request.
    server_.set_keep_alive_max_count(1);

    server_.Post("/web/app/listByBids",
                 [this](const Request& q, Response& r) { AnswerCatalogue(q, r); });
    server_.Get("/ginfo", [this](const Request& q, Response& r) { AnswerInfo(q, r); });
    server_.Get(R"((?:http://[^/]*)?(/pkg/-?\d+/[^/]+))", [this](const Request& q, Response& r) {
        AnswerPackage(q, r, q.matches[1].str(), true);
    });
    server_.Get(R"((?:http://[^/]*)?/hop/\d+/.*)",
                [this](const Request& q, Response& r) { AnswerHop(q, r); });
    // The statistics sink: the request is recorded, faults are taken with app id 0, and the answer
    // is "ok".
    server_.Get("/rk.js", [this](const Request& q, Response& r) {
        if (std::optional<ActiveFaults> faults = BeginAnswer(q, r, 0)) {
            SendText(r, 200, "ok", kPlainText, *faults);
        }
    });
    server_.Get("/text", [this](const Request& q, Response& r) { AnswerText(q, r); });
    server_.Post("/text", [this](const Request& q, Response& r) { AnswerText(q, r); });

    // The control routes call neither Record nor the fault book, so harness traffic stays out of
    // the journal and cannot trigger faults.
    server_.Get("/control/requests",
                [this](const Request&, Response& r) { r.set_content(journal_.ToJson(), kJson); });
    server_.Get("/control/apps", [this](const Request&, Response& r) { AnswerControlApps(r); });
    server_.Post("/control/faults",
                 [this](const Request& q, Response& r) { AddControlFaults(q, r); });
    server_.Delete("/control/faults", [this](const Request&, Response& r) {
        faults_.Clear();
        r.set_content("{}", kJson);
    });
    // Reset leaves the built packages and files_ as they are.
    server_.Post("/control/reset", [this](const Request&, Response& r) {
        faults_.Clear();
        journal_.Clear();
        r.set_content("{}", kJson);
    });
}

void StoreServer::Record(const httplib::Request& request) {
    ReceivedRequest received;
    // When a raw head is waiting for this connection's remote port, the target is taken from it
    // exactly as it was sent; otherwise the library's parsed target is used.
    received.head = journal_.TakeRawHead(request.remote_port);
    received.method = request.method;
    received.target = received.head.empty() ? request.target : TargetOf(received.head);
    received.path = OriginPath(request.path);
    received.body = request.body;
    // get_header_value gives an empty string when the header is absent, so the journal records ""
    // for a missing Range or Cookie.
    received.range = request.get_header_value("Range");
    received.cookie = request.get_header_value("Cookie");
    journal_.Add(std::move(received));
}

std::string StoreServer::BaseUrl() const {
    // With TLS, every handed-out address names the TLS host and port, and urlHost_ goes unused
    // here. Before the relays exist, both ports read 0.
    if (tls_) {
        return "https://" + tls_->urlHost + ":" + std::to_string(TlsPort());
    }
    return "http://" + urlHost_ + ":" + std::to_string(Port());
}

void StoreServer::SendText(httplib::Response& response, int status, std::string text,
                           const std::string& contentType, const ActiveFaults& faults) {
    response.status = status;
    // Decorate runs before WriteBody so the header fields are in place before the body is written.
    Decorate(response, faults);
    WriteBody(response, TextSource(std::move(text)), contentType, faults, stop_);
}

std::optional<ActiveFaults> StoreServer::BeginAnswer(const httplib::Request& request,
                                                     httplib::Response& response, int64_t appId) {
    Record(request);
    // Passing false leaves redirect faults out, so only the /pkg route can redirect. A status
    // fault is answered here with an empty text/plain body.
    ActiveFaults faults = faults_.Take(appId, request.path, false);
    if (faults.status) {
        SendText(response, faults.status->status, "", kPlainText, faults);
        return std::nullopt;
    }
    return faults;
}

void StoreServer::Decorate(httplib::Response& response, const ActiveFaults& faults) {
    response.set_header("Server", "quillo-store-sim");
    if (faults.contentLengthLast) {
        // The relay takes the marker out and moves Content-Length behind every other field.
        response.set_header(kLengthLastField, "1");
    }
}

void StoreServer::AnswerCatalogue(const httplib::Request& request, httplib::Response& response) {
    // Faults are taken before the body is checked, so a status fault wins over the 400 below.
    std::optional<ActiveFaults> faults = BeginAnswer(request, response, 0);
    if (!faults) {
        return;
    }
    constexpr std::string_view kPrefix = "bids=";
    std::string_view body = request.body;
    std::optional<JsonDocument> document;
    // The body must be "bids=" followed by JSON. Any other body, or unparsable JSON, leaves
    // document empty and leads to the 400.
    if (body.substr(0, kPrefix.size()) == kPrefix) {
        std::string error;
        document = JsonDocument::Parse(body.substr(kPrefix.size()), &error);
    }
    auto asked = document ? JsonArrayMember(document->Root(), "dateArray") : std::nullopt;
    if (!asked) {
        SendText(response, 400, "expected bids={\"dateArray\":[...]}", kPlainText, *faults);
        return;
    }
    std::vector<std::string> answer;
    std::vector<const CatalogApp*> listed;
    for (const json_value* entry : *asked) {
        std::optional<std::string> bid = JsonString(*entry, "bid");
        const CatalogApp* app = bid ? description_.FindByBundleId(*bid) : nullptr;
        // Unknown bids and repeats are skipped, and order follows first mention. For example,
        // dateArray [{"bid":"a"},{"bid":"x"},{"bid":"a"}] lists app a once, provided "x" is not in
        // the description.
        if (app == nullptr || std::find(listed.begin(), listed.end(), app) != listed.end()) {
            continue;
        }
        answer.push_back(CatalogueEntry(*app));
        listed.push_back(app);
    }
    SendText(response, 200, JsonArray(answer), kJson, *faults);
}

void StoreServer::AnswerInfo(const httplib::Request& request, httplib::Response& response) {
    // A missing or non-numeric id gives none. Faults are then taken for app id 0, and the answer
    // is state 2 with id "0".
    std::optional<int64_t> id = ParseNumber(request.get_param_value("id"));
    auto found = id ? files_.find(*id) : files_.end();
    std::optional<ActiveFaults> taken = BeginAnswer(request, response, id.value_or(0));
    if (!taken) {
        return;
    }
    const ActiveFaults& faults = *taken;
    if (faults.infoMalformed) {
        // The text stops inside the url string, so the object is never closed and the answer is
        // not valid JSON.
        SendText(response, 200, "{\"state\":1,\"url\":\"" + BaseUrl() + "/pkg/", kJson, faults);
        return;
    }
    if (found == files_.end()) {
        SendText(response, 200, "{\"state\":2,\"id\":\"" + std::to_string(id.value_or(0)) + "\"}",
                 kJson, faults);
        return;
    }
    const CatalogApp& app = *found->second.app;
    const AppPackages& packages = found->second.packages;
    // An infoState fault replaces the normal state 1 with its own status value.
    int state = faults.infoState ? faults.infoState->status : 1;
    // The reported size covers both parts; for example, a first part of 40 000 bytes and a second
    // of 8 000 give "48000".
    uint64_t size = packages.first.size + (packages.second ? packages.second->size : 0);
    JsonObjectText info;
    info.Number("state", state)
        .Text("id", std::to_string(app.id))
        .Text("head", app.head)
        .Text("url", BaseUrl() + packages.first.urlPath)
        .Text("md5", packages.first.md5);
    if (packages.second) {
        info.Text("diffUrl", BaseUrl() + packages.second->urlPath)
            .Text("diffMd5", packages.second->md5);
    }
    info.Text("type", std::to_string(app.type.value_or(1)))
        .Number("chunkSize", 0)
        .Text("simpleName", app.simpleName)
        .Text("name", app.simpleName)
        .Text("category", "tools")
        .Text("iconUrl", BaseUrl() + "/icon/" + std::to_string(app.id) + ".png")
        .Text("bundleId", app.bundleId)
        .Text("version", app.version)
        .Text("size", std::to_string(size))
        .Number("device", 1)
        .Number("urlType", 0);
    SendText(response, 200, info.Close(), kJson, faults);
}

void StoreServer::AnswerText(const httplib::Request& request, httplib::Response& response) {
    std::optional<ActiveFaults> faults = BeginAnswer(request, response, 0);
    if (!faults) {
        return;
    }
    std::string text = request.method == "POST" ? request.body : request.get_param_value("body");
    // A "bytes" value from 0 to 64 MiB replaces the text with that many bytes of the pattern
    // repeated. Any other value, or a missing one, leaves the text unchanged.
    if (std::optional<int64_t> bytes = ParseNumber(request.get_param_value("bytes"));
        bytes && *bytes >= 0 && *bytes <= 64 * 1024 * 1024) {
        static constexpr char kPattern[] = "0123456789abcdefghijklmnopqrstuvwxyz\r\n";
        text.resize(static_cast<size_t>(*bytes));
        for (size_t i = 0; i < text.size(); ++i) {
            // The pattern is 38 bytes long (36 digits and letters, then CR and LF), so bytes=40
            // gives the whole pattern followed by "01".
            text[i] = kPattern[i % (sizeof kPattern - 1)];
        }
    }
    SendText(response, 200, std::move(text), kPlainText, *faults);
}

const StoreServer::AppFiles* StoreServer::FindPackage(const std::string& path,
                                                      const ServedFile** file) const {
    // A linear scan over every app, checking the first part and then the optional second part.
    // `file` is left untouched when nothing matches.
    for (const auto& [id, entry] : files_) {
        if (entry.packages.first.urlPath == path) {
            *file = &entry.packages.first;
            return &entry;
        }
        if (entry.packages.second && entry.packages.second->urlPath == path) {
            *file = &*entry.packages.second;
            return &entry;
        }
    }
    return nullptr;
}

bool StoreServer::Redirect(httplib::Response& response, const std::string& path,
                           const ActiveFaults& faults) {
    if (!faults.redirect) {
        return false;
    }
    // The hop count comes first, then the original path; hops 3 and path "/pkg/5/a.ipa" give
    // "/hop/3/pkg/5/a.ipa".
    std::string hop = "/hop/" + std::to_string(faults.redirect->hops) + path;
    if (faults.redirect->location == "absolute") {
        response.set_header("Location", BaseUrl() + hop);
    } else if (faults.redirect->location == "path") {
        response.set_header("Location", hop);
    }
    response.status = faults.redirect->status;
    return true;
}

void StoreServer::AnswerHop(const httplib::Request& request, httplib::Response& response) {
    std::string path = OriginPath(request.path);  // "/hop/<n>/<rest>"
    // Index 5 is just past "/hop/", so "/hop/3/pkg/5/a.ipa" yields "3" as the count and
    // "/pkg/5/a.ipa" as the rest.
    size_t slash = path.find('/', 5);
    std::optional<int64_t> left = ParseNumber(std::string_view(path).substr(5, slash - 5));
    std::string rest = path.substr(slash);
    // Each intermediate link is recorded and points one hop lower, always as an absolute address
    // and without consulting the fault book. At a count of 1, or a non-numeric one, the rest is
    // served as a package with redirects turned off, which ends the chain.
    if (left && *left > 1) {
        Record(request);
        response.set_header("Location", BaseUrl() + "/hop/" + std::to_string(*left - 1) + rest);
        response.status = 302;
        return;
    }
    AnswerPackage(request, response, rest, false);
}

void StoreServer::AnswerPackage(const httplib::Request& request, httplib::Response& response,
                                const std::string& path, bool withRedirects) {
    Record(request);
    // The server library would cut the body to the asked range on its own; ranges are this
    // store's business (it may have to ignore them).
    const_cast<httplib::Request&>(request).ranges.clear();

    const ServedFile* file = nullptr;
    const AppFiles* entry = FindPackage(path, &file);
    if (entry == nullptr) {
        // An unknown path gets a bare 404 with no body, no Server field and no fault handling.
        response.status = 404;
        return;
    }
    // Faults are keyed by the owning app's id and the path. Redirect faults count only on the
    // direct /pkg route.
    ActiveFaults faults = faults_.Take(entry->app->id, path, withRedirects);
    if (faults.status) {
        SendText(response, faults.status->status, "", kPlainText, faults);
        return;
    }
    if (Redirect(response, path, faults)) {
        return;
    }
    // Only the first part demands that the Cookie equal the app's "head"; the second part is
    // served without that check.
    bool firstPart = file == &entry->packages.first;
    if (firstPart && request.get_header_value("Cookie") != entry->app->head) {
        SendText(response, 403, "", kPlainText, faults);
        return;
    }
    ByteRange range{0, file->size};
    response.status = 200;
    // An ignoreRanges fault serves the whole file as a 200, even when a Range was asked for.
    if (std::string asked = request.get_header_value("Range");
        !asked.empty() && !faults.ignoreRanges) {
        std::optional<ByteRange> parsed = ParseRange(asked, file->size);
        if (!parsed) {
            response.set_header("Content-Range", "bytes */" + std::to_string(file->size));
            SendText(response, 416, "", kPlainText, faults);
            return;
        }
        range = *parsed;
        response.status = 206;
        // The end is inclusive: first 900 and length 100 of a 1000-byte file give "bytes
        // 900-999/1000".
        response.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                 std::to_string(range.first + range.length - 1) +
                                                 "/" + std::to_string(file->size));
    }
    std::shared_ptr<BodySource> source = FileSource(file->diskPath, range.first, range.length);
    // The file could not be opened as a source; the answer is a bare 500.
    if (!source) {
        response.status = 500;
        return;
    }
    response.set_header("Accept-Ranges", "bytes");
    Decorate(response, faults);
    WriteBody(response, source, "application/octet-stream", faults, stop_);
}

void StoreServer::AnswerControlApps(httplib::Response& response) const {
    std::vector<std::string> apps;
    for (const auto& [id, entry] : files_) {
        JsonObjectText app;
        app.Number("id", id)
            .Text("bundleId", entry.app->bundleId)
            .Text("version", entry.app->version)
            .Text("head", entry.app->head)
            .Text("signingId", entry.app->signingId);
        AddFile(&app, "first", entry.packages.first, BaseUrl());
        if (entry.packages.second) {
            AddFile(&app, "second", *entry.packages.second, BaseUrl());
        }
        apps.push_back(app.Close());
    }
    // The result is a single object {"apps":[...]} in ascending id order, because files_ is a
    // std::map.
    response.set_content(JsonObjectText().Raw("apps", JsonArray(apps)).Close(), kJson);
}

void StoreServer::AddControlFaults(const httplib::Request& request, httplib::Response& response) {
    std::string error;
    std::optional<JsonDocument> document = JsonDocument::Parse(request.body, &error);
    std::vector<FaultRule> added;
    if (document) {
        const json_value& root = document->Root();
        std::vector<const json_value*> items =
            root.type == json_array ? JsonItems(root) : std::vector<const json_value*>{&root};
        // The loop stops at the first item that sets `error`.
        for (size_t i = 0; i < items.size() && error.empty(); ++i) {
            if (std::optional<FaultRule> fault = FaultRule::FromJson(*items[i], &error)) {
                added.push_back(std::move(*fault));
            }
        }
    }
    // All or nothing: if any item fails, none of the parsed items is added.
    if (!error.empty()) {
        response.status = 400;
        response.set_content("{\"error\":" + JsonQuote(error) + "}", kJson);
        return;
    }
    for (FaultRule& fault : added) {
        faults_.Add(std::move(fault));
    }
    response.set_content("{}", kJson);
}

}  // namespace quillo::storesim
