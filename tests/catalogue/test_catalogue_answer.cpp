// The app-status request body and the reading of the catalogue's answer.
#include <gtest/gtest.h>

#include <memory>

#include "catalogue/CatalogueAnswer.h"
#include "catalogue/CatalogueRequest.h"

namespace {

// These tests check both directions of the app-status exchange with the catalogue. Request entries
// are appended one at a time into a single string by AppendCatalogueEntry, then wrapped by
// BuildCatalogueRequestBody into the `bids=` form body. Answers go through ParseCatalogueAnswer,
// which reports whether the text was JSON and, separately, sets or clears the list of
// CatalogueAnswer records. The Parse helper presets a non-null list so that each test can see when
// the parser clears it.
TEST(CatalogueRequest, BodyListsTheAppsInOrderOnOneLine) {
    struct App {
        const char* bundleId;
        bool marker;
    };
    struct Case {
        std::vector<App> apps;
        const char* body;
    } cases[] = {
        {{}, "bids={\"dateArray\":[]}"},
        {{{"com.tencent.xin", false}},
         "bids={\"dateArray\":[{\"bid\":\"com.tencent.xin\",\"state\":0}]}"},
        {{{"com.a.one", true}, {"com.b.two", false}},
         "bids={\"dateArray\":[{\"bid\":\"com.a.one\",\"state\":1},"
         "{\"bid\":\"com.b.two\",\"state\":0}]}"},
        // Quotes, backslashes and control bytes are escaped; UTF-8 passes as it is.
        {{{"com.a\"},{\"bid\":\"x", false}, {"c\\d\n\x01\x7f", true}, {"com.例", false}},
         "bids={\"dateArray\":[{\"bid\":\"com.a\\\"},{\\\"bid\\\":\\\"x\",\"state\":0},"
         "{\"bid\":\"c\\\\d\\u000a\\u0001\\u007f\",\"state\":1},"
         "{\"bid\":\"com.例\",\"state\":0}]}"},
    };
    for (const Case& c : cases) {
        std::string entries;
        for (const App& app : c.apps) {
            // Entries accumulate in call order, and a true marker is written as state 1, false as
            // state 0.
            AppendCatalogueEntry(&entries, app.bundleId, app.marker);
        }
        EXPECT_EQ(BuildCatalogueRequestBody(entries), c.body);
    }
}

// An id too long for any app, or an empty one, is left out; the others are still asked about.
TEST(CatalogueRequest, OverlongAndEmptyIdsAreSkipped) {
    std::string entries;
    EXPECT_TRUE(AppendCatalogueEntry(&entries, "com.a", false));
    // Three MiB is past kMaxRequestBundleIdBytes, so the call returns false and adds nothing,
    // leaving the earlier entry intact.
    EXPECT_FALSE(AppendCatalogueEntry(&entries, std::string(3 * 1024 * 1024, 'x'), false));
    // An empty id is refused even with the marker set.
    EXPECT_FALSE(AppendCatalogueEntry(&entries, "", true));
    // An id of exactly kMaxRequestBundleIdBytes bytes is accepted, so the limit is inclusive.
    EXPECT_TRUE(AppendCatalogueEntry(&entries, std::string(kMaxRequestBundleIdBytes, 'y'), true));
    EXPECT_EQ(BuildCatalogueRequestBody(entries),
              "bids={\"dateArray\":[{\"bid\":\"com.a\",\"state\":0},{\"bid\":\"" +
                  std::string(kMaxRequestBundleIdBytes, 'y') + "\",\"state\":1}]}");
}

struct Parsed {
    bool json;
    std::unique_ptr<CatalogueAnswerList> list;
};

Parsed Parse(std::string_view text) {
    Parsed parsed;
    parsed.list = std::make_unique<CatalogueAnswerList>();  // must be reset when not set
    // The returned bool only tells whether the text was valid JSON; the list pointer carries
    // whether any array was read.
    parsed.json = ParseCatalogueAnswer(text, &parsed.list);
    return parsed;
}

// Valid JSON that is not a non-empty array gives true with a null list, while malformed or
// non-JSON text gives false, also with a null list.
TEST(CatalogueAnswer, NoUsableArrayGivesNoList) {
    struct Case {
        const char* text;
        bool json;
    } cases[] = {
        {"[]", true},
        {"{\"id\":1,\"bundleId\":\"com.a\"}", true},
        {"\"text\"", true},
        {"null", true},
        {"", false},
        {"[{\"id\":1,", false},
        {"<html>502 Bad Gateway</html>", false},
    };
    for (const Case& c : cases) {
        Parsed parsed = Parse(c.text);
        EXPECT_EQ(parsed.json, c.json) << c.text;
        EXPECT_EQ(parsed.list, nullptr) << c.text;
    }
}

// Elements that are not objects (7, "skip", null, []) are dropped, while objects with missing
// fields, even {}, still become records, giving three here; unknown keys such as "extra" are
// ignored.
TEST(CatalogueAnswer, ObjectsBecomeRecordsInArrayOrder) {
    Parsed parsed = Parse(R"([
        {"id": 12345, "bundleId": "com.tencent.xin", "version": "8.0.1", "osVersion": "9.0",
         "appleCode": "88L2Q4487U.com.tencent.xin", "safeCode": "S.com.tencent.xin",
         "loseSafeCode": "L1.com.tencent.xin,L2.com.tencent.xin", "simpleName": "微信",
         "type": 3, "extra": {"nested": [1, 2]}},
        7, "skip", null, [],
        {"bundleId": "com.b"},
        {}
    ])");
    ASSERT_TRUE(parsed.json);
    ASSERT_NE(parsed.list, nullptr);
    ASSERT_EQ(parsed.list->size(), 3u);

    const CatalogueAnswer& first = (*parsed.list)[0];
    // A numeric id is kept as its decimal text.
    EXPECT_EQ(first.appid, "12345");
    EXPECT_EQ(first.bundleId, "com.tencent.xin");
    EXPECT_EQ(first.ipaversion, "8.0.1");
    EXPECT_EQ(first.osversion, "9.0");
    EXPECT_EQ(first.appleCode, "88L2Q4487U.com.tencent.xin");
    EXPECT_EQ(first.safeCode, "S.com.tencent.xin");
    EXPECT_EQ(first.loseSafeCode, "L1.com.tencent.xin,L2.com.tencent.xin");
    EXPECT_EQ(first.displayName, "微信");
    EXPECT_EQ(first.type, 3);

    const CatalogueAnswer& second = (*parsed.list)[1];
    EXPECT_EQ(second.bundleId, "com.b");
    EXPECT_EQ(second.appid, "");
    // A missing type yields kCatalogueTypeAbsent rather than 0, since 0 is a real type.
    EXPECT_EQ(second.type, kCatalogueTypeAbsent);

    const CatalogueAnswer& third = (*parsed.list)[2];
    EXPECT_EQ(third.bundleId, "");
    EXPECT_EQ(third.type, kCatalogueTypeAbsent);
}

// Unlike "[]", which gives no list, a non-empty array with no objects gives a present but empty
// list.
TEST(CatalogueAnswer, ArrayWithoutObjectsStillGivesAnEmptyList) {
    Parsed parsed = Parse("[1, \"a\", null]");
    EXPECT_TRUE(parsed.json);
    ASSERT_NE(parsed.list, nullptr);
    EXPECT_TRUE(parsed.list->empty());
}

// Each case is parsed as a one-element array. An id must be a JSON integer and a type must be an
// integer; a string, float (even 2.0), bool, null or container leaves the field empty, or 101 for
// type. For example, 4294967297 is 2^32 + 1, so its low 32 bits give type 1.
TEST(CatalogueAnswer, MembersOfEachKey) {
    struct Case {
        const char* element;
        const char* appid;
        const char* bundleId;
        int32_t type;
    } cases[] = {
        // A later duplicate wins; a value of another JSON type is ignored.
        {R"({"id": 1, "id": 2, "bundleId": "a", "bundleId": "b"})", "2", "b", 101},
        {R"({"id": 3, "id": "4", "bundleId": "c", "bundleId": 5})", "3", "c", 101},
        {R"({"id": "12345", "bundleId": null, "type": "7"})", "", "", 101},
        {R"({"id": 1.5, "type": 2.0, "bundleId": ["x"]})", "", "", 101},
        {R"({"id": true, "type": false, "bundleId": {}})", "", "", 101},
        // Keys match exactly.
        {R"({"ID": 9, "BundleId": "x", "bundleid": "y", "type ": 4})", "", "", 101},
        // 64-bit ids, and the low 32 bits of the type.
        {R"({"id": 9223372036854775807, "type": 4294967297})", "9223372036854775807", "", 1},
        {R"({"id": -42, "type": -1})", "-42", "", -1},
        {R"({"id": 0, "type": 0})", "0", "", 0},
        // Escapes and embedded NULs in texts and keys.
        {R"({"bundleId": "com.\u00e9\"q\"", "bundle\u0000Id": "x"})", "", "com.\xC3\xA9\"q\"", 101},
    };
    for (const Case& c : cases) {
        Parsed parsed = Parse(std::string("[") + c.element + "]");
        ASSERT_NE(parsed.list, nullptr) << c.element;
        ASSERT_EQ(parsed.list->size(), 1u) << c.element;
        const CatalogueAnswer& record = parsed.list->front();
        EXPECT_EQ(record.appid, c.appid) << c.element;
        EXPECT_EQ(record.bundleId, c.bundleId) << c.element;
        EXPECT_EQ(record.type, c.type) << c.element;
    }
}

TEST(CatalogueAnswer, TextsKeepEmbeddedNulBytes) {
    Parsed parsed = Parse(R"([{"simpleName": "a\u0000b"}])");
    ASSERT_NE(parsed.list, nullptr);
    // The length argument is needed because a plain literal would end at the NUL and compare
    // against "a" alone.
    EXPECT_EQ(parsed.list->front().displayName, std::string("a\0b", 3));
}

}  // namespace
