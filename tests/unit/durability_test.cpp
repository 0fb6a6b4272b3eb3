// A crash test of whole import calls: the bookkeeping's writes and the hand-over queue's writes
// go through a seam that faults the k-th of them (plain: it fails; torn: half of it lands and
// the host dies; full: the disk is full), for every k of a call, in both modes. Then calls
// without faults run until nothing new arrives: every session reached the host exactly once,
// and no package held anything but whole sessions.
#include <gtest/gtest.h>

#include <fstream>

#include "common/disk_full.h"
#include "import_rig.h"

namespace brenvik::test {
namespace {

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

void Strays(const fs::path& sync) {
    // What a crashed download leaves: a partial file and a FIT cut short.
    std::ofstream(sync / "PFlowFile_7.fit.part", std::ios::binary) << "partial";
    const std::string whole = FakeFlowService::FitOf(4242);
    std::ofstream(sync / "PFlowFile_8.fit", std::ios::binary) << whole.substr(0, whole.size() - 5);
}

TEST(Durability, AFaultAtAnyWriteOfACallLosesNoSessionAndRepeatsNone) {
    const struct {
        const char* name;
        bool list;
    } modes[] = {{"transaction", false}, {"list", true}};
    const struct {
        const char* name;
        FaultySeam::Kind kind;
        bool lasting;  // every later write of the call fails too
    } kinds[] = {{"plain", FaultySeam::Kind::plain, false},
                 {"torn", FaultySeam::Kind::torn, false},
                 {"full", FaultySeam::Kind::full, false},
                 {"full from then on", FaultySeam::Kind::full, true},
                 {"held longer than the wait", FaultySeam::Kind::held, false}};
    for (const auto& mode : modes) {
        for (const auto& kind : kinds) {
            int writes = 0;
            for (int k = 1;; ++k) {
                SCOPED_TRACE(::testing::Message() << mode.name << ", " << kind.name << " fault at write " << k);
                ImportRig rig("crash", 3, true);
                if (mode.list) rig.ini.WriteString(u"Settings", u"ImportMode", u"list");
                ASSERT_EQ(rig.Run().handed, (std::vector<int>{1001, 1002, 1003}));
                // The queue's retirement is the call's last write (the spool went before it).
                ASSERT_EQ(rig.seam.trail.back(), u"Rename " + rig.SyncDir());
                rig.service.Add(2);
                fs::create_directories(rig.SyncPath());
                Strays(rig.SyncPath());
                rig.seam.FailAt(k, kind.kind, kind.lasting);
                bool died = false;
                RunResult faulted;
                try {
                    faulted = rig.Run();
                } catch (const HostDied&) {
                    died = true;
                }
                if (!rig.seam.fired) {
                    writes = k - 1;
                    break;
                }
                if (kind.kind == FaultySeam::Kind::full && rig.seam.raised && !died) {
                    // Whichever write met the full disk, the user is told so, naming its folder
                    // (a removal that resists raises nothing, and needs no word).
                    const std::u16string shown = faulted.failure + faulted.error;
                    EXPECT_EQ(shown.rfind(u"Not enough disk space in ", 0), 0u) << u16_to_utf8(shown);
                }
                rig.seam.FailAt(0, FaultySeam::Kind::plain);
                rig.service.Add(1);
                for (int run = 0; run < 3; ++run) rig.Run();
                std::map<int, int> expected;
                for (int id = 1001; id <= 1006; ++id) expected[id] = 1;
                EXPECT_EQ(rig.Handed(), expected);  // no -1: nothing but whole sessions was packed
                EXPECT_TRUE(rig.Run().handed.empty());
            }
            // The call has its writes: the strays' removal, the retired folder, the bookkeeping
            // (the new file and two renames), the package, the queue's rename.
            EXPECT_GE(writes, 7) << mode.name << " " << kind.name;
        }
    }
}

// The queue keeps whole sessions only, and logs what it removed.
TEST(Durability, StraysAreRemovedAndLoggedNeverPacked) {
    ImportRig rig("strays", 2, true);
    Strays(rig.SyncPath());
    std::ofstream(rig.SyncPath() / "notes.txt") << "not a session";
    const RunResult first = rig.Run();
    EXPECT_EQ(first.handed, (std::vector<int>{1001, 1002}));
    EXPECT_EQ(first.returned, 2);
    ASSERT_EQ(rig.queue_log.size(), 3u);
    for (const auto& line : rig.queue_log)
        EXPECT_EQ(line.rfind(u"Removed from the sync folder (no whole FIT file): ", 0), 0u) << u16_to_utf8(line);
}

// A retired folder that resists its removal (a locked file) takes the next free name: the
// queue is still retired and the call hands over.
TEST(Durability, ARetiredFolderThatResistsDoesNotHoldUpTheQueue) {
    ImportRig rig("stuck", 2, true);
    EXPECT_EQ(rig.Run().handed, (std::vector<int>{1001, 1002}));
    rig.service.Add(1);
    rig.seam.FailAt(1, FaultySeam::Kind::plain);  // the call's first write: removing <sync>.done
    const RunResult second = rig.Run();
    EXPECT_TRUE(rig.seam.fired);
    EXPECT_EQ(second.handed, (std::vector<int>{1003}));
    EXPECT_EQ(second.returned, 1);
    EXPECT_EQ(second.failure, u"");
    EXPECT_TRUE(rig.Files().empty());
}

// A bookkeeping that cannot be saved holds the queue: no package, the files wait, and the next
// call hands them over knowing them. The sign-in the call made is kept all the same.
TEST(Durability, ABookkeepingThatCannotBeSavedHoldsTheQueue) {
    const struct {
        const char* name;
        bool list;
        bool new_sign_in;  // the stored token is refused: the call signs in anew
        int good_saves;    // then the disk is full
        std::vector<std::string> left;
    } cases[] = {
        // The first session's save lands, the second's meets the full disk.
        {"transaction", false, false, 1, {"PFlowFile_1.fit", "PFlowFile_2.fit"}},
        {"list", true, false, 1, {"PFlowFile_0.fit", "PFlowFile_1.fit"}},
        // The refused attempt saves once more.
        {"after a new sign-in", false, true, 2, {"PFlowFile_1.fit", "PFlowFile_2.fit"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportRig rig("held", 3, true);
        if (c.list) rig.ini.WriteString(u"Settings", u"ImportMode", u"list");
        if (c.new_sign_in) rig.service.token = "NEW";
        FillingStore store(c.good_saves);
        rig.store = &store;
        const RunResult first = rig.Run();
        EXPECT_EQ(first.error, u"Not enough disk space in C:\\State. Free some space and import again; nothing was lost.");
        EXPECT_TRUE(first.handed.empty());
        EXPECT_EQ(first.returned, 0);
        EXPECT_EQ(first.files, c.left);
        EXPECT_EQ(rig.StoredToken(), c.new_sign_in ? u"NEW" : u"TOK");
        store.good_saves = 1000;
        rig.Run();
        EXPECT_TRUE(rig.Run().handed.empty());
        EXPECT_EQ(rig.Handed(), (std::map<int, int>{{1001, 1}, {1002, 1}, {1003, 1}}));
    }
}

// Sessions a call left in the queue (it died before retiring it) are handed over by the next
// one, and their FIT keys count as known: it does not hand them over again, in either mode, also
// when their FIT files carry no serial number (then a digest of the file is the key).
TEST(Durability, FilesLeftByADeadCallCountAsKnown) {
    const struct {
        const char* name;
        bool list;
        bool serial;
        const char* left;  // the file the dead call left: the first session it fetched
    } cases[] = {
        {"list", true, true, "PFlowFile_0.fit"},
        {"list, no serial number", true, false, "PFlowFile_0.fit"},
        {"transaction", false, true, "PFlowFile_1.fit"},
        {"transaction, no serial number", false, false, "PFlowFile_1.fit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportRig rig("left", 2, true);
        if (c.list) rig.ini.WriteString(u"Settings", u"ImportMode", u"list");
        if (!c.serial) rig.service.without_serial = {1001, 1002};
        // The bookkeeping's first write (the new file, right after the first session's file
        // landed) is torn: the host dies with that session in the queue and nothing remembered.
        rig.seam.FailAt(1, FaultySeam::Kind::torn);
        EXPECT_THROW(rig.Run(), HostDied);
        EXPECT_EQ(rig.Files(), (std::vector<std::string>{c.left}));
        EXPECT_TRUE(rig.Remembered().empty());
        rig.seam.FailAt(0, FaultySeam::Kind::plain);
        const RunResult next = rig.Run();
        EXPECT_EQ(next.handed, (std::vector<int>{1001, 1002}));
        if (c.list) {
            EXPECT_EQ(Sorted(rig.Remembered()), (std::vector<std::string>{"1001", "1002"}));
        }
        EXPECT_EQ(rig.Stored().ledger.fit_keys.size(), 2u);
        EXPECT_TRUE(rig.Run().handed.empty());
        EXPECT_EQ(rig.Handed(), (std::map<int, int>{{1001, 1}, {1002, 1}}));
    }
}

}  // namespace
}  // namespace brenvik::test
