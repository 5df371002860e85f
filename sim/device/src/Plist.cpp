/*
 * Implements the libplist wrapper. Typed dictionary reads all go through item and give nothing for
 * a non-dictionary, a missing key or a value of another type. Setters hand node ownership to the
 * dictionary. The file also covers parsing, array access and serialization. Readers return copies
 * or converted values, so a caller never holds a pointer into the tree.
 */
#include "Plist.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace quillo::devicesim {

Plist Plist::parse(std::span<const std::uint8_t> bytes) {
    // plist_from_memory takes a 32-bit length, so larger input is refused rather than truncated;
    // empty input is refused too.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return {};
    plist_t node = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::uint32_t>(bytes.size()), &node);
    // On malformed input node stays null, so the result is an empty Plist.
    return Plist(node);
}

Plist Plist::parse(std::string_view text) {
    return parse(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

namespace {

// A string node's text; empty for a text with an embedded NUL, which no client may use to
// cut a name short (plist_get_string_val would even abort on one).
std::optional<std::string> stringValue(plist_t node) {
    std::uint64_t length = 0;
    const char* value = plist_get_string_ptr(node, &length);
    // memchr over the reported length catches a NUL before the end, so "a\0b" of length 3 is
    // rejected rather than read as "a".
    if (!value || std::memchr(value, 0, length))
        return std::nullopt;
    return std::string(value, length);
}

}  // namespace

plist_t Plist::item(const char* key) const {
    // Every typed getter goes through here, so each of them gives nothing on an array, a scalar or
    // an empty Plist.
    return isDict() ? plist_dict_get_item(node_, key) : nullptr;
}

bool Plist::has(const char* key) const {
    return item(key) != nullptr;
}

std::optional<std::string> Plist::string(const char* key) const {
    plist_t n = item(key);
    if (!n || plist_get_node_type(n) != PLIST_STRING)
        return std::nullopt;
    return stringValue(n);
}

std::optional<std::uint64_t> Plist::uint(const char* key) const {
    plist_t n = item(key);
    if (!n || plist_get_node_type(n) != PLIST_UINT)
        return std::nullopt;
    std::uint64_t value = 0;
    plist_get_uint_val(n, &value);
    return value;
}

std::optional<bool> Plist::boolean(const char* key) const {
    plist_t n = item(key);
    if (!n || plist_get_node_type(n) != PLIST_BOOLEAN)
        return std::nullopt;
    std::uint8_t value = 0;
    plist_get_bool_val(n, &value);
    return value != 0;
}

std::optional<std::vector<std::uint8_t>> Plist::data(const char* key) const {
    plist_t n = item(key);
    if (!n || plist_get_node_type(n) != PLIST_DATA)
        return std::nullopt;
    std::uint64_t length = 0;
    const auto* value = reinterpret_cast<const std::uint8_t*>(plist_get_data_ptr(n, &length));
    return std::vector<std::uint8_t>(value, value + length);
}

Plist Plist::child(const char* key) const {
    plist_t n = item(key);
    // The copy lets the caller own the returned node apart from this tree.
    return n ? Plist(plist_copy(n)) : Plist();
}

Plist& Plist::set(const char* key, Plist value) {
    // An empty value or a non-dictionary target is ignored. Otherwise release hands the node to
    // the dictionary, so the argument no longer frees it. Returns *this so sets can chain.
    if (isDict() && value)
        plist_dict_set_item(node_, key, value.release());
    return *this;
}

Plist& Plist::set(const char* key, const std::string& value) {
    return set(key, Plist(plist_new_string(value.c_str())));
}

Plist& Plist::set(const char* key, std::uint64_t value) {
    return set(key, Plist(plist_new_uint(value)));
}

Plist& Plist::set(const char* key, bool value) {
    return set(key, Plist(plist_new_bool(value)));
}

Plist& Plist::set(const char* key, double value) {
    return set(key, Plist(plist_new_real(value)));
}

Plist& Plist::set(const char* key, std::span<const std::uint8_t> value) {
    return set(key,
               Plist(plist_new_data(reinterpret_cast<const char*>(value.data()), value.size())));
}

void Plist::remove(const char* key) {
    // Checking the key first makes removal from a non-dictionary, or of an absent key, do nothing.
    if (item(key))
        plist_dict_remove_item(node_, key);
}

void Plist::append(Plist value) {
    if (isArray() && value)
        plist_array_append_item(node_, value.release());
}

std::size_t Plist::size() const {
    if (isArray())
        return plist_array_get_size(node_);
    if (isDict())
        return plist_dict_get_size(node_);
    return 0;
}

// A non-array or an out-of-range index gives an empty Plist; a hit is copied as in child.
Plist Plist::at(std::size_t index) const {
    if (!isArray() || index >= size())
        return {};
    return Plist(plist_copy(plist_array_get_item(node_, static_cast<std::uint32_t>(index))));
}

std::vector<std::string> Plist::keys() const {
    std::vector<std::string> result;
    if (!isDict())
        return result;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node_, &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        // Iteration ends when the library hands back a null key; each key is a malloc'd copy,
        // freed once it is stored in the result.
        plist_dict_next_item(node_, it, &key, &value);
        if (!key)
            break;
        result.emplace_back(key);
        std::free(key);
    }
    std::free(it);
    return result;
}

std::vector<std::string> Plist::strings() const {
    std::vector<std::string> result;
    for (std::size_t i = 0; i < size(); ++i) {
        plist_t n = plist_array_get_item(node_, static_cast<std::uint32_t>(i));
        if (plist_get_node_type(n) != PLIST_STRING)
            continue;
        // Strings with an embedded NUL are dropped like non-strings.
        if (auto value = stringValue(n))
            result.push_back(std::move(*value));
    }
    return result;
}

std::string Plist::toXml() const {
    if (!node_)
        return {};
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(node_, &xml, &length);
    // Exactly length bytes are taken from the buffer; a null buffer gives an empty string.
    std::string result(xml ? xml : "", length);
    std::free(xml);
    return result;
}

std::vector<std::uint8_t> Plist::toBinary() const {
    if (!node_)
        return {};
    char* bin = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(node_, &bin, &length);
    std::vector<std::uint8_t> result(bin, bin + length);
    std::free(bin);
    return result;
}

}  // namespace quillo::devicesim
