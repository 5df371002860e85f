/*
 * Reads one fault rule from a JSON object and checks its values. The kind is looked up by exact,
 * case-sensitive name. Every other member is optional and takes a default when it is absent or of
 * another JSON type. The general ranges are checked for every kind, then the rules of the fault's
 * own kind.
 */
#include "FaultRule.h"

#include <array>
#include <string_view>
#include <utility>

#include "Json.h"

namespace quillo::storesim {

namespace {

// The names accepted in the "kind" member.
constexpr std::array<std::pair<std::string_view, FaultKind>, 10> kKindNames = {{
    {"stall", FaultKind::Stall},
    {"close", FaultKind::Close},
    {"status", FaultKind::Status},
    {"redirect", FaultKind::Redirect},
    {"ignoreRanges", FaultKind::IgnoreRanges},
    {"chunked", FaultKind::Chunked},
    {"contentLengthLast", FaultKind::ContentLengthLast},
    {"bandwidth", FaultKind::Bandwidth},
    {"infoState", FaultKind::InfoState},
    {"infoMalformed", FaultKind::InfoMalformed},
}};

std::optional<FaultKind> KindByName(std::string_view name) {
    for (const auto& [text, kind] : kKindNames) {
        if (text == name) {
            return kind;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<FaultRule> FaultRule::FromJson(const json_value& object, std::string* error) {
    std::optional<std::string> kindName = JsonString(object, "kind");
    // A missing or non-string kind and an unknown name are rejected alike.
    std::optional<FaultKind> kind = kindName ? KindByName(*kindName) : std::nullopt;
    if (!kind) {
        *error = "fault without a known \"kind\"";
        return std::nullopt;
    }
    FaultRule fault;
    fault.kind = *kind;
    fault.appId = JsonInteger(object, "app").value_or(0);
    fault.pathPrefix = JsonString(object, "path").value_or("");
    fault.afterBytes = JsonInteger(object, "afterBytes").value_or(0);
    fault.seconds = JsonInteger(object, "seconds").value_or(0);
    fault.status = static_cast<int>(JsonInteger(object, "status").value_or(0));
    // hops defaults to 1 and times to -1; a number given as a non-integer, such as 1.5, also falls
    // back to the default.
    fault.hops = static_cast<int>(JsonInteger(object, "hops").value_or(1));
    fault.location = JsonString(object, "location").value_or("absolute");
    fault.chunkBytes = JsonInteger(object, "chunkBytes").value_or(0);
    fault.bytesPerSecond = JsonInteger(object, "bytesPerSecond").value_or(0);
    fault.times = JsonInteger(object, "times").value_or(-1);

    // These ranges hold whatever the kind, so a close fault with seconds 700 is rejected too.
    bool valid = fault.afterBytes >= 0 && fault.seconds >= 0 && fault.seconds <= 600 &&
                 fault.hops >= 1 && fault.hops <= 50 && fault.chunkBytes >= 0 &&
                 fault.bytesPerSecond >= 0;
    if (fault.kind == FaultKind::Status) {
        valid = valid && fault.status >= 100 && fault.status <= 599;
    } else if (fault.kind == FaultKind::Redirect) {
        if (fault.status == 0) {
            // A redirect without a status becomes a 302 before the check.
            fault.status = 302;
        }
        valid = valid && (fault.status == 301 || fault.status == 302) &&
                (fault.location == "absolute" || fault.location == "path" ||
                 fault.location == "missing");
    } else if (fault.kind == FaultKind::InfoState) {
        valid = valid && (fault.status == 2 || fault.status == 3);
    } else if (fault.kind == FaultKind::Bandwidth) {
        // A positive rate is required because the body writer divides by it.
        valid = valid && fault.bytesPerSecond > 0;
    }
    if (!valid) {
        *error = "fault \"" + *kindName + "\" has a value out of range";
        return std::nullopt;
    }
    return fault;
}

}  // namespace quillo::storesim
