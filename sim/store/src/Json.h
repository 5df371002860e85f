// Reading JSON with json-parser and writing the small JSON texts the store answers with.
#pragma once

#include <json.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::storesim {

// A parsed JSON document; values returned by its lookups live as long as it does.
class JsonDocument {
public:
    // None when `text` is not JSON; `error` then says why.
    static std::optional<JsonDocument> Parse(std::string_view text, std::string* error);

    const json_value& Root() const { return *root_; }

private:
    struct Free {
        void operator()(json_value* value) const { json_value_free(value); }
    };
    std::unique_ptr<json_value, Free> root_;
};

// The member `name` of an object, or null (also when `object` is not an object).
const json_value* JsonMember(const json_value& object, std::string_view name);
std::optional<std::string> JsonString(const json_value& object, std::string_view name);
std::optional<int64_t> JsonInteger(const json_value& object, std::string_view name);
std::optional<bool> JsonBoolean(const json_value& object, std::string_view name);
// The elements of `array` (none when it is no array).
std::vector<const json_value*> JsonItems(const json_value& array);
// The elements of the array member `name`; none when it is missing or not an array.
std::optional<std::vector<const json_value*>> JsonArrayMember(const json_value& object,
                                                              std::string_view name);

// `text` as a quoted JSON string.
std::string JsonQuote(std::string_view text);

// Builds one JSON object member by member, in the order given.
class JsonObjectText {
public:
    JsonObjectText& Text(std::string_view name, std::string_view value);
    JsonObjectText& Number(std::string_view name, int64_t value);
    // `json` is already JSON (an array, an object, a literal).
    JsonObjectText& Raw(std::string_view name, std::string_view json);
    std::string Close() const { return text_ + "}"; }

private:
    std::string text_ = "{";
};

// Joins JSON values into an array.
std::string JsonArray(const std::vector<std::string>& values);

}  // namespace quillo::storesim
