/*
 * Splits a list such as ` a="1" b="2"` into name and value pairs. Parsing stops quietly at the
 * first pair without `="` or a closing quote, so values cannot hold quotes.
 */
#include "AttributeList.h"

namespace kit {

void ForEachAttribute(std::string_view list,
                      const std::function<void(std::string_view, std::string_view)>& visit) {
    size_t at = 0;
    while (at < list.size()) {
        size_t equals = list.find("=\"", at);
        if (equals == std::string_view::npos) {
            return;
        }
        size_t close = list.find('"', equals + 2);
        if (close == std::string_view::npos) {
            return;
        }
        // Only leading spaces are dropped from a name.
        size_t keyStart = list.find_first_not_of(' ', at);
        visit(list.substr(keyStart, equals - keyStart),
              list.substr(equals + 2, close - equals - 2));
        at = close + 1;
    }
}

}  // namespace kit
