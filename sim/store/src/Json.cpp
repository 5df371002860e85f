/*
 * Helpers over json-parser for reading JSON, and string builders for writing it. Parse hands the
 * parsed tree to a JsonDocument that frees it. The lookup helpers return pointers into that tree,
 * valid only while the document lives, and give nothing for a missing member or one of another
 * type. Writing goes through JsonQuote, which JsonObjectText and JsonArray's callers use to
 * assemble text.
 */
#include "Json.h"

#include <cstdio>

namespace quillo::storesim {

std::optional<JsonDocument> JsonDocument::Parse(std::string_view text, std::string* error) {
    // Zeroed settings select the library defaults.
    json_settings settings{};
    char message[json_error_max] = {};
    json_value* root = json_parse_ex(&settings, text.data(), text.size(), message);
    if (root == nullptr) {
        // error may be null when the caller does not need the message.
        if (error != nullptr) {
            *error = message;
        }
        return std::nullopt;
    }
    JsonDocument document;
    // The document now owns the tree and frees it with json_value_free.
    document.root_.reset(root);
    return document;
}

const json_value* JsonMember(const json_value& object, std::string_view name) {
    if (object.type != json_object) {
        return nullptr;
    }
    // Linear search; with duplicate names the first member wins.
    for (unsigned i = 0; i < object.u.object.length; ++i) {
        const json_object_entry& entry = object.u.object.values[i];
        if (std::string_view(entry.name, entry.name_length) == name) {
            return entry.value;
        }
    }
    return nullptr;
}

std::optional<std::string> JsonString(const json_value& object, std::string_view name) {
    const json_value* value = JsonMember(object, name);
    if (value == nullptr || value->type != json_string) {
        return std::nullopt;
    }
    return std::string(value->u.string.ptr, value->u.string.length);
}

std::optional<int64_t> JsonInteger(const json_value& object, std::string_view name) {
    const json_value* value = JsonMember(object, name);
    // Only json_integer counts, so a number written as 5.0 reads as absent.
    if (value == nullptr || value->type != json_integer) {
        return std::nullopt;
    }
    return value->u.integer;
}

std::optional<bool> JsonBoolean(const json_value& object, std::string_view name) {
    const json_value* value = JsonMember(object, name);
    if (value == nullptr || value->type != json_boolean) {
        return std::nullopt;
    }
    return value->u.boolean != 0;
}

std::vector<const json_value*> JsonItems(const json_value& array) {
    std::vector<const json_value*> items;
    if (array.type == json_array) {
        // Copies the element pointers only; the values stay in the document.
        items.assign(array.u.array.values, array.u.array.values + array.u.array.length);
    }
    return items;
}

std::optional<std::vector<const json_value*>> JsonArrayMember(const json_value& object,
                                                              std::string_view name) {
    const json_value* array = JsonMember(object, name);
    if (array == nullptr || array->type != json_array) {
        return std::nullopt;
    }
    return JsonItems(*array);
}

std::string JsonQuote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out.push_back(c);
                }
        }
    }
    out += '"';
    return out;
}

JsonObjectText& JsonObjectText::Raw(std::string_view name, std::string_view json) {
    // text_ is just "{" until the first member, so a comma goes before every member but the first:
    // Raw("a","1") then Raw("b","2") gives {"a":1,"b":2 before Close.
    if (text_.size() > 1) {
        text_ += ',';
    }
    text_ += JsonQuote(name);
    text_ += ':';
    text_ += json;
    return *this;
}

JsonObjectText& JsonObjectText::Text(std::string_view name, std::string_view value) {
    return Raw(name, JsonQuote(value));
}

JsonObjectText& JsonObjectText::Number(std::string_view name, int64_t value) {
    return Raw(name, std::to_string(value));
}

std::string JsonArray(const std::vector<std::string>& values) {
    std::string json = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        // An empty list gives "[]".
        json += (i == 0 ? "" : ",") + values[i];
    }
    return json + "]";
}

}  // namespace quillo::storesim
