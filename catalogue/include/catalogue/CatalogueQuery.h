// The app-status query: one request to the catalogue server about every installed app,
// answered to a window with synchronous messages. It runs as a task on the background pool.
#pragma once

#include <cstdint>
#include <string>

#include "platform/MessageLoop.h"

inline constexpr char kAppStatusPath[] = "/web/app/listByBids";
inline constexpr int kCatalogueAttempts = 3;
inline constexpr uint32_t kCatalogueRetryPauseMs = 1000;

// Made by the window, handed to the pool with the query, freed by the query.
struct CatalogueQueryJob {
    MessageTarget* window = nullptr;  // receiver of the result messages
    uint32_t replyMessage = 0;        // message of the success answer (UM_CATALOG_RESULT)
    std::string entries;              // see AppendCatalogueEntry
    LPARAM replyParam = 0;            // lParam of both answers: which query they answer
};

// Task function; `job` is a CatalogueQueryJob made with new, which the query frees.
// POSTs the request body to the catalogue server's app-status address (ServerSettings), up
// to kCatalogueAttempts times, pausing kCatalogueRetryPauseMs after each failed attempt
// (no connection, transfer error, a status other than 200, an oversized answer). Then sends,
// and waits for the window to handle:
//  - on an answer: (replyMessage, wParam = a CatalogueAnswerList made with new, which the
//    receiver owns and frees, or 0 when the answer held no usable array, lParam = replyParam);
//  - after the last failed attempt: (UM_CATALOG_FAILED, 0, replyParam).
// Returns null.
void* QueryCatalogue(void* job);
