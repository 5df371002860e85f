/*
 * Settings live in a function-local static map, created on the first call.
 */
#include "common/ClientConfig.h"

#include <map>

std::string& ClientConfig::Value(const std::string& key) {
    static std::map<std::string, std::string> values;
    return values[key];
}
