// A GoogleTest fixture that starts one stand-in store for all tests of a suite and resets it
// (no faults, nothing received) before each test:
//
//   class CatalogueTest : public quillo::storesim::StoreSimSuite<CatalogueTest> {
//   public:
//       // JSON text of a data file, or the path of one.
//       static std::string StoreData() { return QUILLO_SOURCE_DIR "/sim/samples/store.json"; }
//   };
//   TEST_F(CatalogueTest, ...) { ... store_->CatalogueUrl() ... }
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "storesim/StoreSimHarness.h"

namespace quillo::storesim {

template <class Suite>
class StoreSimSuite : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string data = Suite::StoreData();
        std::string error;
        auto store = !data.empty() && data.front() == '{'
                         ? StoreSimHarness::StartWithData(data, &error)
                         : StoreSimHarness::Start(data, &error);
        store_ = store.release();
        ASSERT_NE(store_, nullptr) << error;
    }
    static void TearDownTestSuite() {
        delete store_;
        store_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(store_, nullptr) << "the store did not start";
        ASSERT_TRUE(store_->Reset());
    }

    static inline StoreSimHarness* store_ = nullptr;
};

}  // namespace quillo::storesim
