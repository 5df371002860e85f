// Test support shared by the suites that download from the stand-in store: one store per
// suite, and the check that a resumed transfer asks only for bytes it does not have.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "DownloadLog.h"
#include "TestFiles.h"
#include "storesim/StoreSimHarness.h"
#include "storesim/TestAuthority.h"

// A suite sharing one store started with the data file text `Data`. A `Secure` store also
// serves over TLS with a certificate for "localhost" from a test authority made for the suite,
// which the process (and the programs it starts) trusts through QUILLO_CA_FILE.
template <const char* Data, bool Secure = false>
class StoreSuite : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        if constexpr (Secure) {
            authorityFolder_ = new test_files::TemporaryFolder("quillo-test-ca");
            auto authority = quillo::storesim::TestAuthority::Create(
                authorityFolder_->path().string(), {"localhost"}, &error);
            ASSERT_TRUE(authority) << error;
            setenv("QUILLO_CA_FILE", authority->caFile.c_str(), 1);
            caFile_ = authority->caFile;
            store_ =
                quillo::storesim::StoreSimHarness::StartSecure(Data, *authority, &error).release();
        } else {
            store_ = quillo::storesim::StoreSimHarness::StartWithData(Data, &error).release();
        }
        ASSERT_NE(store_, nullptr) << error;
    }
    static void TearDownTestSuite() {
        delete store_;
        store_ = nullptr;
        delete authorityFolder_;
        authorityFolder_ = nullptr;
    }

    static inline quillo::storesim::StoreSimHarness* store_ = nullptr;
    static inline test_files::TemporaryFolder* authorityFolder_ = nullptr;
    static inline std::string caFile_;
};

// First byte of a "bytes=FIRST-LAST" range.
inline int64_t RangeStart(const std::string& range) {
    return std::stoll(range.substr(range.find('=') + 1));
}

// First bytes of the package range requests the store received.
inline std::vector<int64_t> PackageRangeStarts(const quillo::storesim::StoreSimHarness& store) {
    std::vector<int64_t> starts;
    for (const auto& request : store.Requests("/pkg/")) {
        if (request.method == "GET") {
            starts.push_back(RangeStart(request.range));
        }
    }
    return starts;
}

// The range starts that ask again for bytes `logged` says are written: a restart may only ask
// from where a slot had stopped or for a segment not yet handed out.
inline std::vector<int64_t> RefetchingStarts(const std::vector<int64_t>& starts,
                                             const DownloadLogRecord& logged) {
    std::set<int64_t> allowed;
    uint32_t handedOut = 0;
    for (const SegmentSpan& span : logged.seg) {
        if (span.cur < span.end) {
            allowed.insert(span.cur);
        }
        handedOut = std::max(handedOut, span.end);
    }
    std::vector<int64_t> refetching;
    for (int64_t start : starts) {
        if (!allowed.count(start) && !(start >= handedOut && start % kSegmentBytes == 0)) {
            refetching.push_back(start);
        }
    }
    return refetching;
}
