#pragma once

#include <plist/plist.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::devicesim {

// Owning handle of a libplist node tree, with the few typed accessors the simulated
// services need. A dictionary lookup of a missing key or of a value of another type gives
// an empty optional, so request handlers never dereference what a client did not send; a
// string with an embedded NUL counts as missing.
class Plist {
public:
    Plist() = default;
    explicit Plist(plist_t node) : node_(node) {}
    Plist(const Plist& other) : node_(other.node_ ? plist_copy(other.node_) : nullptr) {}
    Plist(Plist&& other) noexcept : node_(other.release()) {}
    Plist& operator=(Plist other) noexcept {
        std::swap(node_, other.node_);
        return *this;
    }
    ~Plist() {
        if (node_)
            plist_free(node_);
    }

    static Plist dict() { return Plist(plist_new_dict()); }
    static Plist array() { return Plist(plist_new_array()); }
    // Parses an XML or binary property list; empty on malformed input.
    static Plist parse(std::span<const std::uint8_t> bytes);
    static Plist parse(std::string_view text);

    plist_t get() const { return node_; }
    plist_t release() {
        plist_t n = node_;
        node_ = nullptr;
        return n;
    }
    explicit operator bool() const { return node_ != nullptr; }
    bool isDict() const { return node_ && plist_get_node_type(node_) == PLIST_DICT; }
    bool isArray() const { return node_ && plist_get_node_type(node_) == PLIST_ARRAY; }

    std::optional<std::string> string(const char* key) const;
    std::optional<std::uint64_t> uint(const char* key) const;
    std::optional<bool> boolean(const char* key) const;
    std::optional<std::vector<std::uint8_t>> data(const char* key) const;
    // Copy of a nested value (any type); empty when absent.
    Plist child(const char* key) const;
    bool has(const char* key) const;

    Plist& set(const char* key, Plist value);
    Plist& set(const char* key, const std::string& value);
    Plist& set(const char* key, const char* value) { return set(key, std::string(value)); }
    Plist& set(const char* key, std::uint64_t value);
    Plist& set(const char* key, int value) { return set(key, static_cast<std::uint64_t>(value)); }
    Plist& set(const char* key, bool value);
    Plist& set(const char* key, double value);
    Plist& set(const char* key, std::span<const std::uint8_t> value);
    void remove(const char* key);
    void append(Plist value);

    std::size_t size() const;
    Plist at(std::size_t index) const;
    std::vector<std::string> keys() const;
    // Array of strings as a vector (other elements are skipped).
    std::vector<std::string> strings() const;

    std::string toXml() const;
    std::vector<std::uint8_t> toBinary() const;

private:
    plist_t item(const char* key) const;

    plist_t node_ = nullptr;
};

}  // namespace quillo::devicesim
