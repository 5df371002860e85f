/*
 * Checks how ClassifyApps sorts installed apps into recommended, unsupported and unneeded lists
 * and sets the two store-app flags, given a device's app list and the catalogue's answers. The
 * small Installed and Answer structs hold only the fields the cases vary. MakeInstalled and
 * MakeAnswers widen them into IpaItemInfo and CatalogueAnswer records. BundleIds narrows each
 * result list back to bundle ids, so a whole list compares in one EXPECT_EQ. A second test checks
 * which fields come from the first matching answer, which stay as the device reported them, and
 * what the store placeholder holds.
 */
#include "repair/AppClassifier.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// One app as the device reports it. unfinished marks a repair left halfway; the first two cases
// show such an app is recommended whatever its identifier, even when the catalogue has no entry
// for it.
struct Installed {
    std::string bundleId;
    std::string appIdentifier;
    bool unfinished = false;
};

// One catalogue entry. An installed identifier equal to appleCode or safeCode needs nothing. The
// revoked case lists two identifiers in loseSafeCode joined by a comma. An identifier matching
// none of the three is still repaired. loseSafeCode defaults to empty so most cases can omit it.
struct Answer {
    std::string bundleId;
    std::string appid;
    std::string appleCode;
    std::string safeCode;
    std::string loseSafeCode = {};
};

using Ids = std::vector<std::string>;

// Expected lists are compared in order. kStore at the end of recommended means the placeholder is
// appended after every app that needs repair. The last case expects no placeholder at all, because
// the store app is installed and healthy.
struct ClassifyCase {
    const char* name;
    std::vector<Installed> installed;
    std::optional<std::vector<Answer>> answers;  // nullopt: the answer held no usable array
    Ids recommended;
    Ids unsupported;
    Ids unneeded;
    bool storeInstalled;
    bool storeNeedsRepair;
};

// The store app's bundle id. It goes into the expected recommended lists and, in the last two
// cases, into the installed list itself.
const char* const kStore = kStoreAppBundleId;

const ClassifyCase kCases[] = {
    {"an unfinished repair is recommended although the app carries the valid signing",
     {{"com.a", "S1.com.a", true}},
     {{{"com.a", "11", "T1.com.a", "S1.com.a"}}},
     {"com.a", kStore},
     {},
     {},
     false,
     false},
    {"an unfinished repair of an app the catalogue no longer knows is recommended",
     {{"com.gone", "", true}},
     {{}},
     {"com.gone", kStore},
     {},
     {},
     false,
     false},
    {"signed with the public store build needs nothing",
     {{"com.a", "T1.com.a"}},
     {{{"com.a", "11", "T1.com.a", "S1.com.a"}}},
     {kStore},
     {},
     {"com.a"},
     false,
     false},
    {"signed with the valid signing needs nothing",
     {{"com.a", "S1.com.a"}},
     {{{"com.a", "11", "T1.com.a", "S1.com.a"}}},
     {kStore},
     {},
     {"com.a"},
     false,
     false},
    {"a revoked signing is repaired",
     {{"com.a", "R1.com.a"}},
     {{{"com.a", "11", "T1.com.a", "S1.com.a", "R0.com.a,R1.com.a"}}},
     {"com.a", kStore},
     {},
     {},
     false,
     false},
    {"an unknown signing is repaired like a revoked one",
     {{"com.a", "X9.com.a"}},
     {{{"com.a", "11", "T1.com.a", "S1.com.a", "R0.com.a"}}},
     {"com.a", kStore},
     {},
     {},
     false,
     false},
    {"an app the catalogue does not list is not supported",
     {{"com.a", "R1.com.a"}, {"com.b", "R1.com.b"}},
     {{{"com.b", "12", "T1.com.b", "S1.com.b"}}},
     {"com.b", kStore},
     {"com.a"},
     {},
     false,
     false},
    {"no usable answer: everything unsupported, placeholder still recommended",
     {{"com.a", "R1.com.a"}, {"com.b", "R1.com.b"}},
     std::nullopt,
     {kStore},
     {"com.a", "com.b"},
     {},
     false,
     false},
    {"empty identifier against an empty store code needs nothing",
     {{"com.a", ""}},
     {{{"com.a", "11", "", "S1.com.a"}}},
     {kStore},
     {},
     {"com.a"},
     false,
     false},
    {"bundle ids match on their whole length only",
     {{"com.ab", "R1.com.ab"}},
     {{{"com.a", "11", "T1", "S1"}, {"com.abc", "13", "T1", "S1"}}},
     {kStore},
     {"com.ab"},
     {},
     false,
     false},
    {"an app listed twice gives two records",
     {{"com.a", "R1.com.a"}, {"com.a", "R1.com.a"}},
     {{{"com.a", "11", "T1.com.a", "S1.com.a"}}},
     {"com.a", "com.a", kStore},
     {},
     {},
     false,
     false},
    {"no installed apps leaves only the placeholder",
     {},
     {{{"com.a", "11", "T1.com.a", "S1.com.a"}}},
     {kStore},
     {},
     {},
     false,
     false},
    {"the installed store app needing repair replaces the placeholder",
     {{kStore, "R1.com.quillo.app"}, {"com.a", "T1.com.a"}},
     {{{kStore, "7", "T1.com.quillo.app", "S1.com.quillo.app"},
       {"com.a", "11", "T1.com.a", "S1.com.a"}}},
     {kStore},
     {},
     {"com.a"},
     true,
     true},
    {"a healthy store app is installed and needs nothing",
     {{kStore, "S1.com.quillo.app"}},
     {{{kStore, "7", "T1.com.quillo.app", "S1.com.quillo.app"}}},
     {},
     {},
     {kStore},
     true,
     false},
};

// Keeps order and duplicates, so a result with an extra or reordered record fails the comparison.
Ids BundleIds(const std::vector<IpaItemInfo>& records) {
    Ids ids;
    for (const IpaItemInfo& record : records) {
        ids.push_back(record.bundleId);
    }
    return ids;
}

// Only the bundle id, identifier and unfinished flag are set; every other field keeps its default.
std::vector<IpaItemInfo> MakeInstalled(const std::vector<Installed>& apps) {
    std::vector<IpaItemInfo> records;
    for (const Installed& app : apps) {
        IpaItemInfo record;
        record.bundleId = app.bundleId;
        record.appIdentifier = app.appIdentifier;
        record.unfinished = app.unfinished;
        records.push_back(record);
    }
    return records;
}

// Answer carries no type, so every record gets kCatalogueTypeAbsent. The second test sets type
// explicitly to see it copied.
CatalogueAnswerList MakeAnswers(const std::vector<Answer>& answers) {
    CatalogueAnswerList records;
    for (const Answer& answer : answers) {
        CatalogueAnswer record;
        record.bundleId = answer.bundleId;
        record.appid = answer.appid;
        record.appleCode = answer.appleCode;
        record.safeCode = answer.safeCode;
        record.loseSafeCode = answer.loseSafeCode;
        record.type = kCatalogueTypeAbsent;
        records.push_back(record);
    }
    return records;
}

// SCOPED_TRACE attaches the case name to any failure inside the loop, since all cases share one
// test.
TEST(ClassifyApps, SortsIntoTheThreeLists) {
    for (const ClassifyCase& test : kCases) {
        SCOPED_TRACE(test.name);
        std::vector<IpaItemInfo> installed = MakeInstalled(test.installed);
        // An optional list rather than a plain one, so that a case whose answers are nullopt
        // reaches ClassifyApps as a null pointer.
        std::optional<CatalogueAnswerList> answers;
        if (test.answers) {
            answers = MakeAnswers(*test.answers);
        }
        // The udid is checked against the placeholder in the second test.
        AppClassification result = ClassifyApps("udid-1", installed, answers ? &*answers : nullptr);
        EXPECT_EQ(BundleIds(result.recommendItems), test.recommended);
        EXPECT_EQ(BundleIds(result.unsupportedItems), test.unsupported);
        EXPECT_EQ(BundleIds(result.unneededItems), test.unneeded);
        EXPECT_EQ(result.storeAppInstalled, test.storeInstalled);
        EXPECT_EQ(result.storeAppNeedsRepair, test.storeNeedsRepair);
    }
}

TEST(ClassifyApps, CopiesTheFirstMatchingAnswerAndKeepsTheDeviceTexts) {
    IpaItemInfo installed;
    installed.bundleId = "com.a";
    // The device's display name and version differ from the catalogue's, so the checks below show
    // which source is kept.
    installed.displayName = "设备名";
    installed.version = "1.0";
    installed.appIdentifier = "R1.com.a";
    std::vector<IpaItemInfo> installedItems{installed};

    CatalogueAnswer first;
    first.bundleId = "com.a";
    first.displayName = "目录名";
    first.appid = "12345";
    first.ipaversion = "2.0";
    first.osversion = "12.0";
    first.appleCode = "T1.com.a";
    first.safeCode = "S1.com.a";
    // loseSafeCode equals the installed identifier R1.com.a, so the app needs repair. That gives
    // two recommended records: the app, then the placeholder.
    first.loseSafeCode = "R1.com.a";
    first.type = 3;
    CatalogueAnswer second = first;
    second.appid = "999";
    second.ipaversion = "3.0";
    CatalogueAnswerList answers{first, second};

    AppClassification result = ClassifyApps("udid-1", installedItems, &answers);

    // ASSERT rather than EXPECT, because index 1 is read below.
    ASSERT_EQ(result.recommendItems.size(), 2u);
    // Checks both the caller's installed record and its recommended copy, so ClassifyApps is
    // expected to write the answer's fields into the vector it was given as well.
    for (const IpaItemInfo* record : {&installedItems[0], &result.recommendItems[0]}) {
        EXPECT_EQ(record->appid, "12345");
        EXPECT_EQ(record->ipaversion, "2.0");
        EXPECT_EQ(record->osversion, "12.0");
        EXPECT_EQ(record->appleCode, "T1.com.a");
        EXPECT_EQ(record->safeCode, "S1.com.a");
        EXPECT_EQ(record->loseSafeCode, "R1.com.a");
        EXPECT_EQ(record->type, 3);
        EXPECT_EQ(record->displayName, "设备名");
        EXPECT_EQ(record->version, "1.0");
    }
    // The placeholder takes its udid from the call's first argument and starts idle, with empty
    // versions.
    const IpaItemInfo& placeholder = result.recommendItems[1];
    EXPECT_EQ(placeholder.bundleId, "com.quillo.app");
    EXPECT_EQ(placeholder.displayName, "奎洛苹果商店");
    EXPECT_EQ(placeholder.udid, "udid-1");
    EXPECT_EQ(placeholder.appid, "-1000000");
    EXPECT_TRUE(placeholder.ipaversion.empty());
    EXPECT_TRUE(placeholder.version.empty());
    EXPECT_EQ(placeholder.stepstatus, STEP_IDLE);
}

}  // namespace
