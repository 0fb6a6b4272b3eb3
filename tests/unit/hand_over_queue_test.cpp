// The hand-over queue on the platform's files: what a call returns, what it leaves behind when
// its retirement fails, the retired folders it clears, and the queue of each host user.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_ops.h"
#include "common/text.h"
#include "file_seams.h"
#include "package/hand_over_queue.h"
#include "plugin/import_lock_name.h"

namespace brenvik::test {
namespace {

namespace fs = std::filesystem;

std::u16string U(const fs::path& p) { return utf8_to_u16(p.string()); }

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    if (fs::exists(folder))
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Content(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Queue : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("brenvik-queue-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(sync_ = root_ / "VarnholtSync-user");
        fs::create_directories(target_ = root_ / "host");
    }
    void TearDown() override { fs::remove_all(root_); }

    void Put(const fs::path& file, const std::string& content) { std::ofstream(file, std::ios::binary) << content; }

    // Packs the names as a list, one a line, in one write of the seam (the ZIP is not the point).
    Delivery Deliver() {
        const PackStep pack = [this](const std::u16string& package, const std::u16string& folder,
                                     const std::vector<std::u16string>& names) {
            std::string text;
            for (const auto& name : names) text += u16_to_utf8(name) + "\n";
            (void)folder;
            seam.WriteFlushed(package, text);
            return names;
        };
        const SessionCheck whole = [](const std::u16string& path) {
            return Content(SystemPath(path)) == "whole";
        };
        return DeliverQueue(seam, U(sync_), U(target_), whole, pack, [this] { seam.RemoveFolder(U(spool())); }, {},
                            Language::english);
    }
    fs::path spool() const { return root_ / "VarnholtSync-user.spool"; }

    fs::path root_, sync_, target_;
    FaultySeam seam;
};

// The call returns the entries of the package it wrote, whichever call downloaded them.
TEST_F(Queue, TheCallReturnsTheEntriesOfItsPackage) {
    const struct {
        const char* what;
        std::vector<std::string> kept;  // left by a call that died
        std::vector<std::string> fresh;  // this call's downloads
        int32_t result;
        std::string package;  // "" for none
    } cases[] = {
        {"new only", {}, {"PFlowFile_0.fit", "PFlowFile_1.fit"}, 2, "PFlowFile_0.fit\nPFlowFile_1.fit\n"},
        {"kept only", {"Kept1_PFlowFile_0.fit", "Kept1_PFlowFile_1.fit"}, {}, 2,
         "Kept1_PFlowFile_0.fit\nKept1_PFlowFile_1.fit\n"},
        {"both", {"Kept1_PFlowFile_0.fit", "Kept1_PFlowFile_1.fit"}, {"PFlowFile_0.fit"}, 3,
         "Kept1_PFlowFile_0.fit\nKept1_PFlowFile_1.fit\nPFlowFile_0.fit\n"},
        {"none packed", {}, {}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(sync_);
        fs::create_directories(sync_);
        for (const auto& name : c.kept) Put(sync_ / name, "whole");
        for (const auto& name : c.fresh) Put(sync_ / name, "whole");
        Put(sync_ / "PFlowFile_9.fit", "cut");  // never packed, never counted
        const Delivery d = Deliver();
        EXPECT_EQ(d.result, c.result);
        EXPECT_FALSE(d.keep_sync);
        const fs::path package = target_ / "Connect.zip";
        // Listing order is the file system's: compare the package's lines as a set.
        std::string lines = fs::exists(package) ? Content(package) : "";
        std::vector<std::string> got, want;
        for (auto* v : {&got, &want}) {
            std::istringstream in(v == &got ? lines : c.package);
            for (std::string line; std::getline(in, line);) v->push_back(line);
            std::sort(v->begin(), v->end());
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(fs::exists(package), !c.package.empty());
        fs::remove(package);
        fs::remove_all(root_ / "VarnholtSync-user.done");
    }
}

// The queue's rename is the call's last write: the spool goes before it.
TEST_F(Queue, TheRetirementIsTheLastWrite) {
    Put(sync_ / "PFlowFile_0.fit", "whole");
    fs::create_directories(spool());
    const Delivery d = Deliver();
    EXPECT_EQ(d.result, 1);
    ASSERT_EQ(seam.trail.size(), 3u);
    EXPECT_EQ(seam.trail[0], u"WriteFlushed " + U(target_) + u"\\Connect.zip");
    EXPECT_EQ(seam.trail[1], u"RemoveFolder " + U(spool()));
    EXPECT_EQ(seam.trail[2], u"Rename " + U(sync_));
    EXPECT_FALSE(fs::exists(spool()));
    EXPECT_EQ(Names(root_ / "VarnholtSync-user.done"), (std::vector<std::string>{"PFlowFile_0.fit"}));
}

// A retirement that fails leaves the queue whole, so no package may stay for the host to take.
TEST_F(Queue, AFailedRetirementLeavesNoPackage) {
    Put(sync_ / "PFlowFile_0.fit", "whole");
    seam.FailAt(3, FaultySeam::Kind::plain);  // the package, the spool, then the rename
    const Delivery d = Deliver();
    EXPECT_TRUE(seam.fired);
    EXPECT_EQ(d.result, 0);
    EXPECT_TRUE(d.keep_sync);
    EXPECT_FALSE(fs::exists(target_ / "Connect.zip"));
    EXPECT_EQ(Names(sync_), (std::vector<std::string>{"PFlowFile_0.fit"}));
    EXPECT_NE(d.failure.find(U(target_) + u"\\Connect.zip"), std::u16string::npos) << u16_to_utf8(d.failure);
}

// Every retired folder goes, also those a resisting removal pushed to a later name.
TEST_F(Queue, EveryRetiredFolderIsCleared) {
    for (const char* suffix : {".done", ".done2", ".done7", ".done16"}) {
        fs::create_directories(root_ / ("VarnholtSync-user" + std::string(suffix)));
        Put(root_ / ("VarnholtSync-user" + std::string(suffix)) / "PFlowFile_0.fit", "whole");
    }
    ClearRetired(seam, U(sync_));
    EXPECT_EQ(Names(root_), (std::vector<std::string>{"VarnholtSync-user", "host"}));
}

// One queue per host user, named like the user's bookkeeping; the lock of a call is per queue.
TEST(UserQueue, FolderAndLockNames) {
    EXPECT_EQ(UserSyncFolder(u"C:\\T\\", u"Anna"), u"C:\\T\\VarnholtSync-Anna");
    EXPECT_EQ(UserSyncFolder(u"C:\\T", u"J\u00f6rg M."), u"C:\\T\\VarnholtSync-J%00F6rg%0020M%002E");
    EXPECT_EQ(SharedSyncFolder(u"C:\\T\\"), u"C:\\T\\VarnholtSync");
    EXPECT_EQ(ImportLockName(u"C:\\T\\VarnholtSync-Anna"), u"Local\\BrenvikImport-71ead1c3b7df738f3b44f476101fca2f");
    EXPECT_EQ(ImportLockName(u"c:\\t\\varnholtsync-anna"), ImportLockName(u"C:\\T\\VarnholtSync-Anna"));
    EXPECT_NE(ImportLockName(u"C:\\T\\VarnholtSync-Anna"), ImportLockName(u"C:\\T\\VarnholtSync-Ben"));
}

// The queue earlier versions shared: a user takes the sessions that are theirs, and only those.
TEST_F(Queue, ASharedQueueGivesEachUserTheirOwn) {
    const fs::path shared = root_ / "VarnholtSync";
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // name, owner
        int left;
        std::vector<std::string> shared_after;  // empty: the folder is gone
        std::vector<std::string> queue_after;
    } cases[] = {
        {"mine and another's",
         {{"PFlowFile_0.fit", "mine"}, {"PFlowFile_1.fit", "ben"}, {"PFlowFile_2.fit", "mine"}, {"notes.txt", "mine"}},
         1,
         {"PFlowFile_1.fit", "notes.txt"},
         {"Kept1_PFlowFile_0.fit", "PFlowFile_0.fit", "PFlowFile_2.fit"}},
        {"only mine", {{"PFlowFile_3.fit", "mine"}}, 0, {}, {"PFlowFile_0.fit", "PFlowFile_3.fit"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(sync_);
        fs::create_directories(sync_);
        Put(sync_ / "PFlowFile_0.fit", "pending");  // a session of this user's own queue keeps its name
        fs::remove_all(shared);
        fs::create_directories(shared);
        for (const auto& [name, owner] : c.files) Put(shared / name, owner);
        const int left = AdoptSharedQueue(seam, U(shared), U(sync_), [](const std::u16string& path) {
            return Content(SystemPath(path)) == "mine";
        });
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(Names(shared), c.shared_after);
        EXPECT_EQ(fs::exists(shared), !c.shared_after.empty());
        EXPECT_EQ(Names(sync_), c.queue_after);
        EXPECT_EQ(Content(sync_ / "PFlowFile_0.fit"), "pending");
        for (const auto& name : c.queue_after)
            if (name != "PFlowFile_0.fit") {
                EXPECT_EQ(Content(sync_ / name), "mine") << name;
            }
    }
}

}  // namespace
}  // namespace brenvik::test
