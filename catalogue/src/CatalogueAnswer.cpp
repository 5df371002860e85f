/*
 * Turns the catalogue's JSON answer into CatalogueAnswer records. ParseCatalogueAnswer parses the
 * text with json-parser, and AnswerOf builds one record for each object element. StoreMember then
 * sends each member either to a text field through StoreText's key table or to the integer fields
 * id and type.
 */
#include "catalogue/CatalogueAnswer.h"

#include <json-parser/json.h>

#include <string>

namespace {

// Lets unique_ptr free the parsed tree with the library's own free function.
struct JsonValueDeleter {
    void operator()(json_value* value) const { json_value_free(value); }
};

// Stores `value` in the text field of `record` that `key` names; false when `key` names none.
bool StoreText(std::string_view key, const json_value& value, CatalogueAnswer* record) {
    static constexpr std::pair<std::string_view, std::string CatalogueAnswer::*> kTextKeys[] = {
        {"bundleId", &CatalogueAnswer::bundleId},
        {"version", &CatalogueAnswer::ipaversion},
        {"osVersion", &CatalogueAnswer::osversion},
        {"appleCode", &CatalogueAnswer::appleCode},
        {"safeCode", &CatalogueAnswer::safeCode},
        {"loseSafeCode", &CatalogueAnswer::loseSafeCode},
        {"simpleName", &CatalogueAnswer::displayName},
    };
    for (const auto& [name, field] : kTextKeys) {
        if (key == name) {
            if (value.type == json_string) {
                record->*field = std::string(value.u.string.ptr, value.u.string.length);
            }
            // A known text key counts as handled even when its value is not a string, so
            // StoreMember never tries to read it as an integer.
            return true;
        }
    }
    return false;
}

void StoreMember(std::string_view key, const json_value& value, CatalogueAnswer* record) {
    // Only integer values can reach id and type; a member of any other type is dropped here.
    if (StoreText(key, value, record) || value.type != json_integer) {
        return;
    }
    if (key == "id") {
        record->appid = std::to_string(static_cast<int64_t>(value.u.integer));
    } else if (key == "type") {
        // Casting through uint32_t keeps the low 32 bits, so 4294967297 (2^32 + 1) is stored as 1.
        record->type = static_cast<int32_t>(static_cast<uint32_t>(value.u.integer));
    }
}

CatalogueAnswer AnswerOf(const json_value& object) {
    CatalogueAnswer record;
    // Set before the members are read, so it remains only when no integer "type" member overwrites
    // it.
    record.type = kCatalogueTypeAbsent;
    for (unsigned int i = 0; i < object.u.object.length; ++i) {
        const json_object_entry& member = object.u.object.values[i];
        StoreMember(std::string_view(member.name, member.name_length), *member.value, &record);
    }
    return record;
}

}  // namespace

bool ParseCatalogueAnswer(std::string_view text, std::unique_ptr<CatalogueAnswerList>* list) {
    list->reset();
    std::unique_ptr<json_value, JsonValueDeleter> root(json_parse(text.data(), text.size()));
    if (!root) {
        return false;
    }
    // A root that is not an array, or an empty array, is still valid JSON: the result is true and
    // *list stays null.
    if (root->type != json_array || root->u.array.length == 0) {
        return true;
    }
    auto records = std::make_unique<CatalogueAnswerList>();
    for (unsigned int i = 0; i < root->u.array.length; ++i) {
        const json_value& element = *root->u.array.values[i];
        if (element.type == json_object) {
            records->push_back(AnswerOf(element));
        }
    }
    *list = std::move(records);
    return true;
}
