/*
 * Runs the app-status query on a pool thread. It builds the request body once from the job's
 * entries and posts it up to kCatalogueAttempts times. It then reports the first answer, or the
 * final failure, to the job's window with a synchronous SendMessage.
 */
#include "catalogue/CatalogueQuery.h"

#include <memory>

#include "catalogue/CatalogueAnswer.h"
#include "catalogue/CatalogueRequest.h"
#include "common/ServerSettings.h"
#include "common/WindowMessages.h"
#include "download/HttpTransfer.h"
#include "platform/Ticks.h"

void* QueryCatalogue(void* job) {
    // Taking ownership on the first line frees the job on both return paths.
    std::unique_ptr<CatalogueQueryJob> query(static_cast<CatalogueQueryJob*>(job));
    const std::string body = BuildCatalogueRequestBody(query->entries);
    const std::string address = ServerSettings::Get(ServerSetting::Catalogue) + kAppStatusPath;
    for (int attempt = 0; attempt < kCatalogueAttempts; ++attempt) {
        int error = 0;
        std::optional<std::string> answer =
            GetUrlRespondContent(address.c_str(), body.c_str(), false, &error);
        if (answer) {
            std::unique_ptr<CatalogueAnswerList> list;
            // If parsing fails, list stays null, so the window gets wParam 0 with the success
            // message rather than UM_CATALOG_FAILED.
            ParseCatalogueAnswer(*answer, &list);
            query->window->SendMessage(query->replyMessage,
                                       reinterpret_cast<WPARAM>(list.release()), query->replyParam);
            return nullptr;
        }
        SleepMs(kCatalogueRetryPauseMs);
    }
    query->window->SendMessage(UM_CATALOG_FAILED, 0, query->replyParam);
    return nullptr;
}
