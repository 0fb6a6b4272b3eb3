// The bookkeeping's own file: its form, the store that replaces it in one step and falls back
// to the previous copy, and the move out of the ini where earlier versions kept it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/text.h"
#include "file_seams.h"
#include "import/bookkeeping/bookkeeping_file.h"
#include "import/bookkeeping/exercise_ledger_store.h"
#include "memory_ini.h"

namespace brenvik::test {
namespace {

namespace fs = std::filesystem;

Bookkeeping Small() {
    Bookkeeping b;
    b.handed_over = {"7"};
    b.ledger.seen["a b"] = {1678000000, ExerciseFate::handed_over};
    b.ledger.fit_keys["1-2"] = -5;
    b.ledger.doubts["x"] = {ExerciseFate::gone, 10, 2, 20};
    return b;
}

constexpr char kSmallFile[] =
    "brenvik-bookkeeping 1\ncrc32=77a2f8ee bytes=48\nH 7\nS a%20b 1678000000 h\nK 1-2 -5\nD x g 10 2 20\n";

TEST(BookkeepingFile, HasItsFormAndReadsBackEveryField) {
    EXPECT_EQ(FormatBookkeeping(Small()), kSmallFile);
    EXPECT_EQ(ParseBookkeeping(kSmallFile), Small());

    // Ids the ini could not hold (a comma, a line break, a blank, '%', bytes above 127).
    Bookkeeping odd = Small();
    odd.handed_over = {"1,2", "a\r\nb=c", "100%", "\xE4\xF6", "9"};
    odd.ledger.seen["k:1;2"] = {-86400, ExerciseFate::no_file};
    odd.ledger.doubts["y"] = {ExerciseFate::handed_over, 0, 0, 0};
    EXPECT_EQ(ParseBookkeeping(FormatBookkeeping(odd)), odd);
    EXPECT_EQ(ParseBookkeeping(FormatBookkeeping(Bookkeeping{})), Bookkeeping{});
}

TEST(BookkeepingFile, ADamagedOrTornFileIsRefusedWhole) {
    const std::string good = kSmallFile;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"torn: the second half missing", good.substr(0, good.size() / 2)},
        {"torn: the last line cut", good.substr(0, good.size() - 3)},
        {"a flipped byte in the body", std::string(good).replace(good.find("1678"), 1, "2")},
        {"a flipped digit of the checksum", std::string(good).replace(good.find("77a2"), 1, "8")},
        {"a length that differs", std::string(good).replace(good.find("=48"), 3, "=47")},
        {"another version", std::string(good).replace(good.find(" 1\n"), 2, " 2")},
        {"empty", ""},
        {"zeros where the disk lost a block", std::string(good.size(), '\0')},
    };
    for (const auto& c : cases) EXPECT_FALSE(ParseBookkeeping(c.bytes)) << c.what;

    // A body with the right checksum but a line of no known form is refused too.
    const std::string body = "H 7\nZ 1\n";
    char head[64];
    std::snprintf(head, sizeof head, "crc32=%08x bytes=%zu\n", Crc32(body), body.size());
    EXPECT_FALSE(ParseBookkeeping("brenvik-bookkeeping 1\n" + std::string(head) + body));
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);  // the standard check value
}

TEST(BookkeepingFile, NameIsDerivedFromTheUserSectionSafely) {
    EXPECT_EQ(BookkeepingPath(u"C:\\Host\\plugin.ini", u"Anna"), u"C:\\Host\\brenvik-Anna.state");
    EXPECT_EQ(BookkeepingPath(u"C:\\Host\\plugin.ini", u"J\u00f6rg M."),
              u"C:\\Host\\brenvik-J%00F6rg%0020M%002E.state");
    EXPECT_EQ(BookkeepingPath(u"C:\\Host\\plugin.ini", u"..\\x:y"), u"C:\\Host\\brenvik-%002E%002E%005Cx%003Ay.state");
    EXPECT_EQ(BookkeepingPath(u"plugin.ini", u"a_b-1"), u"brenvik-a_b-1.state");
}

class StoreFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of this test's own: ctest runs the cases of this suite side by side.
        dir_ = fs::temp_directory_path() /
               ("brenvik-store-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::u16string Path() const { return utf8_to_u16((dir_ / "brenvik-u.state").string()); }
    std::string File(const char* suffix = "") const { return (dir_ / "brenvik-u.state").string() + suffix; }
    void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    std::string Get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
};

Bookkeeping Numbered(int n) {
    Bookkeeping b;
    for (int i = 1; i <= n; ++i) b.handed_over.push_back(std::to_string(1000 + i));
    b.ledger.fit_keys["k" + std::to_string(n)] = n;
    return b;
}

TEST_F(StoreFolder, SavesWhenTheContentChangesAndFallsBackToThePreviousCopy) {
    FaultySeam seam;
    FileBookkeepingStore store(seam, Path());
    EXPECT_EQ(store.Load(), Bookkeeping{});
    store.Save(Numbered(1));
    store.Save(Numbered(2));
    EXPECT_EQ(FileBookkeepingStore(seam, Path()).Load(), Numbered(2));
    EXPECT_EQ(ParseBookkeeping(Get(File(".prev"))), Numbered(1));

    // The same content again writes nothing.
    seam.FailAt(0, FaultySeam::Kind::plain);
    store.Save(Numbered(2));
    EXPECT_EQ(seam.writes, 0);

    const std::string current = Get(File());
    const struct {
        const char* what;
        std::string bytes;
        bool present;
    } damages[] = {
        {"torn current file", current.substr(0, current.size() / 2), true},
        {"a damaged checksum", std::string(current).replace(current.find("crc32=") + 6, 1, "x"), true},
        {"a bit flipped in an id", std::string(current).replace(current.find("1002"), 4, "1003"), true},
        {"no current file (a crash between the two renames)", "", false},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.what);
        Put(File(), current);
        Put(File(".prev"), FormatBookkeeping(Numbered(1)));
        if (d.present)
            Put(File(), d.bytes);
        else
            fs::remove(File());
        FileBookkeepingStore fresh(seam, Path());
        EXPECT_EQ(fresh.Load(), Numbered(1));
        // The next save keeps the good copy as the previous one, not the damaged file.
        fresh.Save(Numbered(3));
        EXPECT_EQ(FileBookkeepingStore(seam, Path()).Load(), Numbered(3));
        EXPECT_EQ(ParseBookkeeping(Get(File(".prev"))), Numbered(1));
    }
}

// Three saves in a row, with a fault at every write of them: afterwards a fresh load gives the
// state of the save that failed or the one before it, never anything else (or nothing).
TEST_F(StoreFolder, AFaultAtAnyWriteLeavesTheNewStateOrThePreviousOne) {
    for (const auto kind : {FaultySeam::Kind::plain, FaultySeam::Kind::torn, FaultySeam::Kind::full}) {
        for (int k = 1;; ++k) {
            SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(kind) << " write " << k);
            SetUp();
            FaultySeam seam;
            seam.FailAt(k, kind);
            FileBookkeepingStore store(seam, Path());
            int saved = 0;
            try {
                for (int n = 1; n <= 3; ++n) {
                    store.Load();
                    store.Save(Numbered(n));
                    saved = n;
                }
            } catch (const HostDied&) {
                EXPECT_EQ(kind, FaultySeam::Kind::torn);
            } catch (const DiskFullError& e) {
                EXPECT_EQ(kind, FaultySeam::Kind::full);
                EXPECT_EQ(e.folder(), utf8_to_u16(dir_.string()));
            } catch (const Error&) {
                EXPECT_EQ(kind, FaultySeam::Kind::plain);
            }
            if (!seam.fired) break;  // every write of the sequence had its fault
            const Bookkeeping after = FileBookkeepingStore(SystemFiles(), Path()).Load();
            if (saved == 0)
                EXPECT_TRUE(after == Bookkeeping{} || after == Numbered(1));
            else
                EXPECT_TRUE(after == Numbered(saved) || after == Numbered(saved + 1)) << saved;
            // And the store goes on from there.
            FileBookkeepingStore again(SystemFiles(), Path());
            again.Load();
            again.Save(Numbered(4));
            EXPECT_EQ(FileBookkeepingStore(SystemFiles(), Path()).Load(), Numbered(4));
        }
    }
}

// The ini of an earlier version: its bookkeeping keys and the host's own keys.
MemoryIni OldIni() {
    MemoryIni ini;
    for (const auto& [key, value] :
         std::vector<std::pair<std::u16string, std::u16string>>{{u"ATokenNew", u"scrambled"},
                                                                {u"UserID", u"42"},
                                                                {u"MemberID", u"{M}"},
                                                                {u"LDateF", u"45000,5"},
                                                                {u"TokenExpire", u"31535999"},
                                                                {u"ImportMode", u"list"},
                                                                {u"HandedOver", u"1001,1002"},
                                                                {u"ListSeen", u"s1:1678000000:h"},
                                                                {u"ListSeen2", u"s2:1678000100:g"},
                                                                {u"ListSeen3", u""},
                                                                {u"FitKeys", u"3-4:1678000000"}})
        ini.WriteString(u"user", key, value);
    ini.WriteString(u"Settings", u"DoLog", u"1");
    return ini;
}

Bookkeeping Migrated() {
    Bookkeeping b;
    b.handed_over = {"1001", "1002"};
    b.ledger.seen["s1"] = {1678000000, ExerciseFate::handed_over};
    b.ledger.seen["s2"] = {1678000100, ExerciseFate::gone};
    b.ledger.fit_keys["3-4"] = 1678000000;
    return b;
}

TEST_F(StoreFolder, TheIniKeysOfEarlierVersionsMoveIntoTheFileOnce) {
    MemoryIni ini = OldIni();
    const auto before = ini.values;
    FileBookkeepingStore store(SystemFiles(), Path());
    EXPECT_EQ(LoadBookkeeping(store, ini, u"user"), Migrated());
    EXPECT_EQ(FileBookkeepingStore(SystemFiles(), Path()).Load(), Migrated());
    // The bookkeeping's keys are gone; the host's keys and every other section stay as they were.
    auto expected = before;
    for (const char16_t* key : {u"HandedOver", u"ListSeen", u"ListSeen2", u"ListSeen3", u"FitKeys"})
        expected.erase({u"user", key});
    EXPECT_EQ(ini.values, expected);

    // What the file holds wins over a key an older version wrote again; the rest is added.
    ini.WriteString(u"user", u"HandedOver", u"1002,1003");
    ini.WriteString(u"user", u"ListSeen", u"s1:5:n,s3:6:h");
    Bookkeeping merged = Migrated();
    merged.handed_over.push_back("1003");
    merged.ledger.seen["s3"] = {6, ExerciseFate::handed_over};
    FileBookkeepingStore second(SystemFiles(), Path());
    EXPECT_EQ(LoadBookkeeping(second, ini, u"user"), merged);
    EXPECT_EQ(ini.values, expected);
}

// A doubt the file holds (a verdict not yet confirmed) is not overridden by an older version's
// ini entry for the same session; the entries for other sessions are added.
TEST_F(StoreFolder, AnOldIniEntryDoesNotEndADoubtTheFileHolds) {
    MemoryStore store;
    store.state.ledger.doubts["s4"] = SessionDoubt{ExerciseFate::gone, 1678000000, 1, 1678000500};
    MemoryIni ini;
    ini.WriteString(u"user", u"ListSeen", u"s4:1677000000:g,s5:1677000100:h");
    const Bookkeeping loaded = LoadBookkeeping(store, ini, u"user");
    EXPECT_EQ(loaded.ledger.doubts,
              (std::map<std::string, SessionDoubt>{{"s4", SessionDoubt{ExerciseFate::gone, 1678000000, 1, 1678000500}}}));
    EXPECT_EQ(loaded.ledger.seen, (std::map<std::string, LedgerEntry>{{"s5", {1677000100, ExerciseFate::handed_over}}}));
}

// The host dies at the first removal of a key.
class DyingIni final : public IniStore {
public:
    explicit DyingIni(MemoryIni& ini) : ini_(ini) {}
    std::u16string ReadString(const std::u16string& s, const std::u16string& k, const std::u16string& d) override {
        return ini_.ReadString(s, k, d);
    }
    void WriteString(const std::u16string& s, const std::u16string& k, const std::u16string& v) override {
        ini_.WriteString(s, k, v);
    }
    void DeleteKey(const std::u16string&, const std::u16string&) override { throw HostDied{}; }
    std::u16string Path() const override { return ini_.Path(); }

private:
    MemoryIni& ini_;
};

TEST_F(StoreFolder, ACrashDuringTheMoveLosesNothing) {
    // The host dies after the file was saved, before the keys were removed: the next start
    // finds both and adds nothing twice.
    MemoryIni ini = OldIni();
    DyingIni dying(ini);
    FileBookkeepingStore store(SystemFiles(), Path());
    EXPECT_THROW(LoadBookkeeping(store, dying, u"user"), HostDied);
    EXPECT_EQ(ini.values, OldIni().values);
    EXPECT_EQ(FileBookkeepingStore(SystemFiles(), Path()).Load(), Migrated());
    FileBookkeepingStore next(SystemFiles(), Path());
    EXPECT_EQ(LoadBookkeeping(next, ini, u"user"), Migrated());
    EXPECT_FALSE(ini.Get(u"user", u"ListSeen"));
    EXPECT_FALSE(ini.Get(u"user", u"HandedOver"));

    // The file cannot be written (torn, or the disk is full): the ini keeps every key, and the
    // run still starts from what they hold.
    for (const auto kind : {FaultySeam::Kind::torn, FaultySeam::Kind::full}) {
        SetUp();
        MemoryIni old = OldIni();
        FaultySeam seam;
        seam.FailAt(1, kind);
        FileBookkeepingStore failing(seam, Path());
        if (kind == FaultySeam::Kind::torn) {
            EXPECT_THROW(LoadBookkeeping(failing, old, u"user"), HostDied);
        } else {
            EXPECT_EQ(LoadBookkeeping(failing, old, u"user"), Migrated());
        }
        EXPECT_EQ(old.values, OldIni().values);
        FileBookkeepingStore later(SystemFiles(), Path());
        EXPECT_EQ(LoadBookkeeping(later, old, u"user"), Migrated());
    }
}

}  // namespace
}  // namespace brenvik::test
