#include <gtest/gtest.h>

#include "package/folder_rules.h"
#include "package/delivery_rules.h"
#include "plugin/import_rules.h"
#include "plugin/version_class.h"

namespace brenvik {

TEST(VersionClassOf, Table) {
    struct Case {
        uint32_t platform, major, minor;
        uint8_t expected;
    };
    const Case cases[] = {
        {1, 4, 10, 0},  {1, 10, 0, 0}, {0, 6, 1, 0},  // outside the NT family, whatever the version
        {2, 3, 51, 1},  {2, 4, 0, 1},                  // NT below 5
        {2, 5, 0, 2},   {2, 5, 1, 2},  {2, 5, 2, 2},
        {2, 6, 0, 3},   {2, 6, 1, 4},
        {2, 6, 2, 5},   {2, 6, 3, 5},  {2, 10, 0, 5}, {2, 7, 0, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VersionClassOf(c.platform, c.major, c.minor), c.expected)
            << "platform " << c.platform << " version " << c.major << '.' << c.minor;
    }
    EXPECT_LT(VersionClassOf(2, 6, 0), kRequiredVersionClass);
    EXPECT_GE(VersionClassOf(2, 6, 1), kRequiredVersionClass);
}

TEST(HostTooOld, RefusesBelow750) {
    EXPECT_TRUE(HostTooOld(0));
    EXPECT_TRUE(HostTooOld(749));
    EXPECT_TRUE(HostTooOld(-750));
    EXPECT_FALSE(HostTooOld(750));
    EXPECT_FALSE(HostTooOld(783));
}

TEST(ListsEntry, SkipsDotsAndPlainDirectoriesOnly) {
    struct Case {
        const char16_t* name;
        uint32_t attributes;
        bool listed;
    };
    const Case cases[] = {
        {u".", 16, false},      {u"..", 16, false},     {u"sub", 16, false},
        {u"sub", 17, true},     {u"sub", 48, true},     {u"a.fit", 32, true},
        {u"a.fit", 39, true},   {u"a.fit", 128, true},  {u"...", 32, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ListsEntry(c.name, c.attributes), c.listed) << "attributes " << c.attributes;
    }
}

TEST(FolderRules, AttributeResetAndShortPaths) {
    EXPECT_TRUE(NeedsAttributeReset(39));
    for (uint32_t a : {1u, 7u, 32u, 38u, 35u, 55u}) EXPECT_FALSE(NeedsAttributeReset(a)) << a;
    EXPECT_FALSE(RemovablePath(u""));
    EXPECT_FALSE(RemovablePath(u"C:\\a"));
    EXPECT_TRUE(RemovablePath(u"C:\\ab"));
}

TEST(DriveRoot, DriveLetterUncAndRelative) {
    EXPECT_EQ(DriveRoot(u"C:\\users\\x\\Temp\\VarnholtSync"), u"C:\\");
    EXPECT_EQ(DriveRoot(u"z:"), u"z:\\");
    EXPECT_EQ(DriveRoot(u"\\\\server\\share\\temp\\VarnholtSync"), u"\\\\server\\share\\");
    EXPECT_EQ(DriveRoot(u"\\\\server\\share"), u"\\\\server\\share\\");
    EXPECT_EQ(DriveRoot(u"VarnholtSync"), u"\\");
    EXPECT_EQ(DriveRoot(u"\\temp\\x"), u"\\");
}

TEST(PlanPendingRenames, KeepsPendingDownloadsApartFromNewOnes) {
    using Plan = std::vector<std::pair<std::u16string, std::u16string>>;
    EXPECT_EQ(PlanPendingRenames({u"notes.txt", u"Kept1_PFlowFile_0.fit"}), Plan{});
    EXPECT_EQ(PlanPendingRenames({u"PFlowFile_0.fit", u"x.fit", u"pflowfile_3.FIT"}),
              (Plan{{u"PFlowFile_0.fit", u"Kept1_PFlowFile_0.fit"}, {u"pflowfile_3.FIT", u"Kept1_pflowfile_3.FIT"}}));
    // A name kept by an earlier failed run, in any letter case, is not reused.
    EXPECT_EQ(PlanPendingRenames({u"KEPT1_PFlowFile_0.fit", u"PFlowFile_0.fit", u"Kept2_PFlowFile_0.fit"}),
              (Plan{{u"PFlowFile_0.fit", u"Kept3_PFlowFile_0.fit"}}));
}

TEST(PackageFailedMessage, NamesPathAndReason) {
    EXPECT_EQ(RenderStatus(PackageFailedStatus(u"D:\\in\\Connect.zip", u"Disk full."), Language::english),
              u"The import package \"D:\\in\\Connect.zip\" could not be written.\r\nDisk full.\r\n\r\nThe downloaded "
              u"sessions are kept and will be handed over with the next import.");
}

// A pending session that cannot be moved out of the way would be overwritten by the next
// download of its index: the run must not download.
TEST(SetAsidePending, AFileThatStaysInTheWayBlocksTheDownloads) {
    const std::vector<std::u16string> listed = {u"PFlowFile_0.fit", u"notes.txt", u"PFlowFile_1.fit"};
    std::vector<std::u16string> moved;
    const PendingFiles ok = SetAsidePending(listed, [&](const std::u16string& from, const std::u16string&) {
        moved.push_back(from);
        return true;
    });
    EXPECT_FALSE(ok.blocked);
    EXPECT_EQ(ok.names, (std::vector<std::u16string>{u"Kept1_PFlowFile_0.fit", u"notes.txt", u"Kept1_PFlowFile_1.fit"}));
    EXPECT_EQ(moved, (std::vector<std::u16string>{u"PFlowFile_0.fit", u"PFlowFile_1.fit"}));

    const PendingFiles stuck = SetAsidePending(listed, [](const std::u16string& from, const std::u16string&) {
        return from != u"PFlowFile_1.fit";
    });
    EXPECT_TRUE(stuck.blocked);
    EXPECT_EQ(stuck.names, (std::vector<std::u16string>{u"Kept1_PFlowFile_0.fit", u"notes.txt", u"PFlowFile_1.fit"}));
}

}  // namespace brenvik
