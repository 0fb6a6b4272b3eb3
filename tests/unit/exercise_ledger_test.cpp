/*
 * Exercises the ledger of handled exercises and seen FIT keys. Remember and RememberFitKey fill
 * its seen and fit_keys maps, Due picks the listed summaries still to fetch, and Forget ages
 * entries out against a reference time. FormatListSeen and FormatFitKeys write comma-separated
 * ASCII values that ParseListSeen and ParseFitKeys read back. SaveExerciseLedger and
 * LoadExerciseLedger spread those values over numbered INI keys per user. Times are Unix seconds
 * around the fixed kNow, so every age is exact.
 */
#include <gtest/gtest.h>

#include "common/error.h"
#include "import/bookkeeping/exercise_ledger.h"
#include "import/bookkeeping/exercise_ledger_store.h"
#include "memory_ini.h"

namespace brenvik {
namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kNow = 1800000000;

// Only id and upload time are set; nullopt stands for an upload time the service did not give.
ExerciseSummary Summary(const char* id, std::optional<int64_t> upload) {
    ExerciseSummary s;
    s.id = id;
    s.upload_time = upload;
    return s;
}

std::vector<std::string> Ids(const std::vector<ExerciseSummary>& list) {
    std::vector<std::string> ids;
    for (const auto& s : list) ids.push_back(s.id);
    return ids;
}

// D and G are known, whatever their fate, so they are never due. The rest sort by upload time with
// H at -5 first and unknown times last in list order. B's first listing (100) counts, and ties
// keep list order, so B precedes E. The limit cuts the tail: 0 gives nothing, 3 gives H, B, E.
TEST(ExerciseLedger, DueIsOldestFirstUnknownLastWithinTheLimit) {
    ExerciseLedger ledger;
    Remember(ledger, "D", 200, ExerciseFate::handed_over);
    Remember(ledger, "G", 10, ExerciseFate::gone);
    const std::vector<ExerciseSummary> list = {
        Summary("A", 300), Summary("B", 100),          Summary("C", std::nullopt), Summary("D", 200),
        Summary("E", 100), Summary("F", std::nullopt), Summary("B", 50),  // listed twice: the first counts
        Summary("G", 10),  Summary("H", -5),
    };
    const struct {
        size_t limit;
        std::vector<std::string> ids;
    } cases[] = {
        {0, {}},
        {1, {"H"}},
        {3, {"H", "B", "E"}},
        {5, {"H", "B", "E", "A", "C"}},
        {100, {"H", "B", "E", "A", "C", "F"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Ids(Due(ledger, list, c.limit)), c.ids) << c.limit;
    EXPECT_TRUE(Due(ledger, {}, 10).empty());
}

// A second Remember of the same id replaces the first entry. Empty ids are dropped by both
// Remember and RememberFitKey, so neither map can be asked about them later.
TEST(ExerciseLedger, RememberReplacesAndIgnoresEmptyIds) {
    ExerciseLedger ledger;
    Remember(ledger, "A", 5, ExerciseFate::gone);
    Remember(ledger, "A", 6, ExerciseFate::handed_over);
    Remember(ledger, "", 7, ExerciseFate::no_file);
    EXPECT_EQ(ledger.seen, (std::map<std::string, LedgerEntry>{{"A", {6, ExerciseFate::handed_over}}}));

    RememberFitKey(ledger, "1234567-987654321", kNow);
    RememberFitKey(ledger, "", kNow);
    EXPECT_TRUE(KnowsFitKey(ledger, "1234567-987654321"));
    EXPECT_FALSE(KnowsFitKey(ledger, "1234567-987654322"));
    EXPECT_FALSE(KnowsFitKey(ledger, ""));
    EXPECT_EQ(ledger.fit_keys.size(), 1u);
}

// A seen entry goes only when it is both absent from the complete list and more than 32 days old:
// exactly 32 days is kept, one second more is dropped.
TEST(ExerciseLedger, ForgetsOnlyWhatIsUnlistedAndOlderThan32Days) {
    const struct {
        const char* name;
        int64_t age;  // seconds before now
        bool listed;
        bool kept;
    } cases[] = {
        {"absent 29 days", 29 * kDay, false, true},
        {"absent 32 days", 32 * kDay, false, true},
        {"absent 32 days + 1 s", 32 * kDay + 1, false, false},
        {"absent 33 days", 33 * kDay, false, false},
        {"listed 33 days", 33 * kDay, true, true},
        {"listed 400 days", 400 * kDay, true, true},
        {"absent 29 days, listed", 29 * kDay, true, true},
    };
    ExerciseLedger ledger;
    // The service's newest upload says the real time is now.
    std::vector<ExerciseSummary> complete = {Summary("newest", kNow)};
    // Each case is stored twice under its own name, as a seen entry and as a fit key, with the
    // same time.
    for (const auto& c : cases) {
        Remember(ledger, c.name, kNow - c.age, ExerciseFate::handed_over);
        if (c.listed) complete.push_back(Summary(c.name, std::nullopt));
        RememberFitKey(ledger, c.name, kNow - c.age);
    }
    Forget(ledger, complete, kNow);
    for (const auto& c : cases) {
        EXPECT_EQ(ledger.seen.count(c.name) == 1, c.kept) << c.name;
        // Keys age out whether listed or not.
        EXPECT_EQ(ledger.fit_keys.count(c.name) == 1, c.age <= 32 * kDay) << c.name;
    }
}

// A time more than a day past now is restamped to now in both maps, while one a day ahead stays.
// At kNow + 33 days the restamped entry is 33 days old and goes, leaving soon. The last call, with
// a listed upload at kNow + 34 days, finds everything older than 32 days.
TEST(ExerciseLedger, TimesFarInTheFutureAreRestampedAndAgeOut) {
    ExerciseLedger ledger;
    Remember(ledger, "soon", kNow + kDay, ExerciseFate::handed_over);          // within a day: kept as is
    Remember(ledger, "future", kNow + 400 * kDay, ExerciseFate::handed_over);  // a wrong clock
    RememberFitKey(ledger, "k", kNow + 400 * kDay);
    Forget(ledger, {}, kNow);
    EXPECT_EQ(ledger.seen.at("soon").upload_time, kNow + kDay);
    EXPECT_EQ(ledger.seen.at("future").upload_time, kNow);
    EXPECT_EQ(ledger.fit_keys.at("k"), kNow);
    Forget(ledger, {}, kNow + 33 * kDay);  // "soon" is 32 days old then: kept
    EXPECT_EQ(ledger.seen.size(), 1u);
    Forget(ledger, {Summary("newest", kNow + 34 * kDay)}, kNow + 34 * kDay);
    EXPECT_TRUE(ledger.seen.empty());
    EXPECT_TRUE(ledger.fit_keys.empty());
}

// One run with the local clock a year ahead: the service's list shows the real time, so no key
// recorded in the last 32 days (by that) is forgotten; an empty list tells nothing, and then the
// newest key recorded stands in for it ("old" was recorded 38 days before "recent").
TEST(ExerciseLedger, AClockAYearAheadKeepsTheKeys) {
    // With the list, its newest upload (kNow - 1 day) serves as now, so recent is one day old and
    // old 39, though the local clock is 365 days ahead. With an empty list, the newest key (kNow -
    // 2 days) takes that place and old is 38 days older.
    for (const bool empty_list : {false, true}) {
        SCOPED_TRACE(empty_list ? "empty list" : "listed");
        ExerciseLedger ledger;
        RememberFitKey(ledger, "recent", kNow - 2 * kDay);
        RememberFitKey(ledger, "old", kNow - 40 * kDay);
        std::vector<ExerciseSummary> list;
        if (!empty_list) list = {Summary("S1", kNow - kDay)};
        Forget(ledger, list, kNow + 365 * kDay);
        EXPECT_EQ(ledger.fit_keys.count("recent"), 1u);
        EXPECT_EQ(ledger.fit_keys.count("old"), 0u);
    }
    // Keys recorded less than 32 days apart: nothing says the older one is that old.
    ExerciseLedger ledger;
    RememberFitKey(ledger, "recent", kNow - 20 * kDay);
    RememberFitKey(ledger, "old", kNow - 40 * kDay);
    // The newest key is kNow - 20 days and old only 20 days before it, so both stay.
    Forget(ledger, {}, kNow + 365 * kDay);
    EXPECT_EQ(ledger.fit_keys.size(), 2u);
}

// Items are id:time:fate, with h, g and n for handed_over, gone and no_file, joined by commas in
// id order; the quote sorts before digits, hence first. Quote, equals, semicolon, CR, LF, the byte
// 0xFC, colon, comma, space and percent become %XX in uppercase hex. Both int64 extremes are
// written in full.
TEST(ExerciseLedger, StoredFormIsPlainAsciiAndReadsBack) {
    ExerciseLedger ledger;
    Remember(ledger, "2AC312F", 1796889662, ExerciseFate::handed_over);
    Remember(ledger, "a,b", -5, ExerciseFate::gone);
    Remember(ledger, "x y%", 0, ExerciseFate::no_file);
    Remember(ledger, "\"=;\r\n\xFC:", 9223372036854775807, ExerciseFate::gone);
    RememberFitKey(ledger, "1234567-987654321", 1800000000);
    RememberFitKey(ledger, "k:1", -9223372036854775807 - 1);

    const std::vector<std::string> seen = FormatListSeen(ledger);
    EXPECT_EQ(seen, (std::vector<std::string>{"%22%3D%3B%0D%0A%FC%3A:9223372036854775807:g,2AC312F:1796889662:h,"
                                              "a%2Cb:-5:g,x%20y%25:0:n"}));
    const std::vector<std::string> keys = FormatFitKeys(ledger);
    EXPECT_EQ(keys, (std::vector<std::string>{"1234567-987654321:1800000000,k%3A1:-9223372036854775808"}));

    ExerciseLedger back;
    for (const auto& v : seen) ParseListSeen(v, back);
    for (const auto& v : keys) ParseFitKeys(v, back);
    EXPECT_EQ(back, ledger);

    // An empty ledger formats to no values at all, not to one empty value.
    EXPECT_TRUE(FormatListSeen(ExerciseLedger{}).empty());
    EXPECT_TRUE(FormatFitKeys(ExerciseLedger{}).empty());
}

TEST(ExerciseLedger, StoredFormSplitsBetweenItems) {
    ExerciseLedger ledger;
    for (int i = 0; i < 40; ++i)
        Remember(ledger, "id" + std::to_string(100 + i), 1796889662 + i, ExerciseFate::handed_over);
    // Each item, as id100:1796889662:h, is 18 characters. Three with two commas make 56, and a
    // fourth would make 75, so 40 items fill 13 values of three and one of one.
    const std::vector<std::string> values = FormatListSeen(ledger, 60);  // items of 18 characters: 3 a value
    ASSERT_EQ(values.size(), 14u);
    EXPECT_EQ(values[0], "id100:1796889662:h,id101:1796889663:h,id102:1796889664:h");
    EXPECT_EQ(values[13], "id139:1796889701:h");
    ExerciseLedger back;
    for (const auto& v : values) {
        EXPECT_LE(v.size(), 60u);
        ParseListSeen(v, back);
    }
    EXPECT_EQ(back, ledger);
    // An item longer than a value gets one of its own.
    EXPECT_EQ(FormatListSeen(ledger, 10).size(), 40u);
}

// Parsing never overwrites, so held keeps its gone entry and a:9:g loses to a:1:h. Skipped are two
// parts, a non-number or unknown fate, an empty id, a bad four-part item, raw non-ASCII or space,
// a broken escape, h%2c, g%41, numbers past int64, -0, 01, and doubled or uppercase fate letters.
// p%3A reads as p:.
TEST(ExerciseLedger, GarbageItemsAreSkippedAndWhatIsHeldWins) {
    ExerciseLedger ledger;
    Remember(ledger, "held", 1, ExerciseFate::gone);
    ParseListSeen(
        "a:1:h,,b:2,c:x:h,d:3:q,:4:h,e:5:h:extra,f%2:6:h,g%41:7:h,h%2c:8:h,i:99999999999999999999:h,"
        "i2:9223372036854775808:h,j:-0:h,k:01:h,l:9223372036854775807:g,m:-9223372036854775808:n,\xFC:1:h,"
        "n o:1:h,a:9:g,p%3A:10:n,held:2:h,q:-:h,r::h,s:1:hh,t:1:H, u:1:h",
        ledger);
    EXPECT_EQ(ledger.seen, (std::map<std::string, LedgerEntry>{
                               {"a", {1, ExerciseFate::handed_over}},
                               {"held", {1, ExerciseFate::gone}},
                               {"l", {9223372036854775807, ExerciseFate::gone}},
                               {"m", {-9223372036854775807 - 1, ExerciseFate::no_file}},
                               {"p:", {10, ExerciseFate::no_file}},
                           }));

    // The first 1-2 wins. An empty key or number, a missing or extra colon, a broken escape, a
    // plus sign or an exponent is skipped, while a key made of a lone - is kept.
    ParseFitKeys("1-2:3,1-2:4,:5,x,y:,z:1:2,%:1,w:+1,v:1e3,-:7", ledger);
    EXPECT_EQ(ledger.fit_keys, (std::map<std::string, int64_t>{{"1-2", 3}, {"-", 7}}));

    ExerciseLedger none;
    // None of these yields an entry and none throws; an escaping exception would fail the test.
    for (const char* v : {"", ",", ",,,", ":", "::", "%", "\r\n", "garbage"}) {
        ParseListSeen(v, none);
        ParseFitKeys(v, none);
    }
    EXPECT_EQ(none, ExerciseLedger{});
}

// Items such as session-100000:1800000000:h are 27 characters, so 71 go to a value: 71 × 27 + 70
// commas = 1987, and a 72nd would pass 2000. The first key carries no number; the rest run
// ListSeen2 to ListSeen5.
TEST(ExerciseLedgerStore, SplitsOverNumberedKeysAndEmptiesTheRest) {
    test::MemoryIni ini;
    const std::u16string user = u"Anna";
    ExerciseLedger big;
    for (int i = 0; i < 300; ++i) {
        Remember(big, "session-" + std::to_string(100000 + i), kNow - i, ExerciseFate::handed_over);
        RememberFitKey(big, std::to_string(3000000000u + i) + "-1102345678", kNow);
    }
    SaveExerciseLedger(ini, user, big);
    // 300 items of 27 characters and a comma: 71 items (1987 characters) a value, 5 values.
    EXPECT_EQ(ini.Get(user, u"ListSeen")->size(), 1987u);
    ASSERT_TRUE(ini.Get(user, u"ListSeen5"));
    EXPECT_FALSE(ini.Get(user, u"ListSeen6"));
    EXPECT_FALSE(ini.Get(user, u"ListSeen1"));
    for (const auto& [key, value] : ini.values) EXPECT_LE(value.size(), 2000u);
    EXPECT_EQ(LoadExerciseLedger(ini, user), big);

    // Saving the same again writes nothing.
    ini.refuse_key = u"ListSeen";
    EXPECT_NO_THROW(SaveExerciseLedger(ini, user, big));
    ini.refuse_key.reset();

    ExerciseLedger small;
    Remember(small, "only", kNow, ExerciseFate::no_file);
    // A smaller ledger empties the surplus numbered keys rather than leaving older values behind,
    // and FitKeys is emptied since small has no keys.
    SaveExerciseLedger(ini, user, small);
    EXPECT_EQ(ini.Get(user, u"ListSeen"), u"only:1800000000:n");
    EXPECT_EQ(ini.Get(user, u"ListSeen2"), u"");
    EXPECT_EQ(ini.Get(user, u"ListSeen5"), u"");
    EXPECT_EQ(ini.Get(user, u"FitKeys"), u"");
    EXPECT_EQ(LoadExerciseLedger(ini, user), small);

    // A user who never had a ledger gets no keys written.
    test::MemoryIni fresh;
    SaveExerciseLedger(fresh, user, ExerciseLedger{});
    EXPECT_TRUE(fresh.values.empty());
}

// ListSeen2 is absent, so loading stops before ListSeen3; in FitKeys the non-ASCII item is skipped
// while 1-2:3 still reads.
TEST(ExerciseLedgerStore, ReadingStopsAtTheFirstEmptyKey) {
    test::MemoryIni ini;
    const std::u16string user = u"Anna";
    ini.values[{user, u"ListSeen"}] = u"a:1:h";
    ini.values[{user, u"ListSeen3"}] = u"c:3:h";  // behind a gap: not read
    ini.values[{user, u"FitKeys"}] = u"1-2:3,\u00fc:4";
    const ExerciseLedger ledger = LoadExerciseLedger(ini, user);
    EXPECT_EQ(ledger.seen, (std::map<std::string, LedgerEntry>{{"a", {1, ExerciseFate::handed_over}}}));
    EXPECT_EQ(ledger.fit_keys, (std::map<std::string, int64_t>{{"1-2", 3}}));
    // Index 1 gives the bare key; any other index is appended, matching the keys Save writes.
    EXPECT_EQ(LedgerKeyName(u"FitKeys", 1), u"FitKeys");
    EXPECT_EQ(LedgerKeyName(u"FitKeys", 12), u"FitKeys12");
}

// The doubts travel in the stored ListSeen as items of four parts (a reader of three parts skips
// them) and read back whole.
TEST(ExerciseLedger, DoubtsReadBackFromTheStoredForm) {
    // Four-part items are id:verdict time:last failure:verdict letter with failed runs appended,
    // as B-1:1700000000:0:g0. C_2, with no verdict set, is written h2. Seen and doubt items share
    // one list in id order.
    ExerciseLedger ledger;
    Remember(ledger, "A", 100, ExerciseFate::handed_over);
    ledger.doubts["B-1"] = SessionDoubt{.verdict = ExerciseFate::gone, .verdict_time = 1700000000};
    ledger.doubts["C_2"] = SessionDoubt{.failed_runs = 2, .last_failed = 1700003600};
    const std::vector<std::string> stored = FormatListSeen(ledger);
    EXPECT_EQ(stored, (std::vector<std::string>{"A:100:h,B-1:1700000000:0:g0,C_2:0:1700003600:h2"}));
    ExerciseLedger back;
    for (const auto& v : stored) ParseListSeen(v, back);
    EXPECT_EQ(back.seen, ledger.seen);
    EXPECT_EQ(back.doubts, ledger.doubts);
}

}  // namespace
}  // namespace brenvik
