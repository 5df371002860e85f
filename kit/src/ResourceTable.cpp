/*
 * Keeps one process-wide table of byte spans keyed by type and id, guarded by a mutex. Registering
 * the same key again replaces its span, and an unknown key gives an empty span.
 */
#include "kit/ResourceTable.h"

#include <map>
#include <mutex>
#include <string>

namespace kit {

namespace {

struct Table {
    std::mutex mutex;
    std::map<std::pair<std::string, int>, std::span<const uint8_t>> entries;
};

Table& TheTable() {
    // The table is built on first use, so registration from static initialisers finds it ready.
    static Table table;
    return table;
}

}  // namespace

void RegisterResource(std::string_view type, int id, std::span<const uint8_t> bytes) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.mutex);
    // Only the span is stored, so the bytes must stay alive for as long as they can be found.
    table.entries[{std::string(type), id}] = bytes;
}

std::span<const uint8_t> FindResource(std::string_view type, int id) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.mutex);
    auto it = table.entries.find({std::string(type), id});
    return it == table.entries.end() ? std::span<const uint8_t>() : it->second;
}

}  // namespace kit
