// The sync folder and the hand-over package on a real (Wine) file system.
#include <windows.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../shared/zlib_reference.h"
#include "common/text_helpers.h"
#include "common/error.h"
#include "common/text.h"
#include "package/folder_ops_win.h"
#include "package/package_delivery_win.h"
#include "package/package_win.h"
#include "package/packing_worker_win.h"
#include "win/unique_handle_win.h"
#include "common/wide_win.h"

namespace brenvik {
namespace {

using win::wz;
using Names = std::vector<std::u16string>;

// Creates or replaces the file, so a test can put a fresh file over an older one, e.g. an older
// package. A failed open ends this helper through the assertion, and nothing is written.
void Put(const std::u16string& path, const std::string& bytes) {
    const win::unique_file h(
        CreateFileW(wz(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(h) << u16_to_utf8(path);
    DWORD written = 0;
    WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Reads the whole file in 4096-byte chunks until ReadFile returns no more bytes. A file that is
// missing, or that another handle holds open without read sharing, gives an empty string. ZipNames
// and the equality checks rely on that empty result.
std::string Get(const std::u16string& path) {
    std::string bytes;
    const win::unique_file h(CreateFileW(wz(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!h) return bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(h.get(), chunk, sizeof(chunk), &got, nullptr) && got > 0) bytes.append(chunk, got);
    return bytes;
}

bool Exists(const std::u16string& path) { return GetFileAttributesW(wz(path)) != INVALID_FILE_ATTRIBUTES; }

// Deletes a file or a whole folder tree. A missing path does nothing. The attributes are reset to
// normal first, so that read-only or otherwise marked entries can be deleted too. Folders are
// emptied depth first and removed last, because RemoveDirectoryW only removes empty folders.
void Erase(const std::u16string& path) {
    const DWORD a = GetFileAttributesW(wz(path));
    if (a == INVALID_FILE_ATTRIBUTES) return;
    SetFileAttributesW(wz(path), FILE_ATTRIBUTE_NORMAL);
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW(wz(path));
        return;
    }
    WIN32_FIND_DATAW d{};
    if (const win::unique_find f(FindFirstFileW(wz(path + u"\\*"), &d)); f) {
        do {
            const std::u16string name = win::u16(d.cFileName);
            // The "." and ".." entries that the search returns would recurse into the folder
            // itself and its parent, so they are skipped.
            if (name != u"." && name != u"..") Erase(path + u"\\" + name);
        } while (FindNextFileW(f.get(), &d));
    }
    RemoveDirectoryW(wz(path));
}

// Entry names of a ZIP archive, from its central directory (archives without a comment).
Names ZipNames(const std::u16string& path) {
    const std::string zip = Get(path);
    Names names;
    // The end-of-central-directory record is the last 22 bytes only when the archive has no
    // comment. Anything shorter, or without that signature, gives an empty list. The tests read an
    // empty list as "no package".
    if (zip.size() < 22 || zip.compare(zip.size() - 22, 4, "PK\x05\x06") != 0) return names;
    // ZIP fields are little-endian. u32le is built from two u16le reads.
    auto u16le = [&](size_t at) { return static_cast<uint32_t>(uint8_t(zip[at]) | uint8_t(zip[at + 1]) << 8); };
    auto u32le = [&](size_t at) { return u16le(at) | u16le(at + 2) << 16; };
    const size_t end = zip.size() - 22;
    // The central directory's offset sits at byte 16 of the end record, and the entry count at
    // byte 10.
    size_t at = u32le(end + 16);
    // The loop also stops once a 46-byte central header would run past the data, so a truncated
    // archive yields only the names read so far.
    for (uint32_t i = 0, n = u16le(end + 10); i < n && at + 46 <= zip.size(); ++i) {
        const uint32_t nameLen = u16le(at + 28);
        names.push_back(utf8_to_u16(zip.substr(at + 46, nameLen)));
        // Each central header is 46 fixed bytes followed by the name, extra field and comment,
        // with their lengths at offsets 28, 30 and 32. For example, a 15-byte name with no extra
        // field or comment moves on by 61 bytes.
        at += 46 + nameLen + u16le(at + 30) + u16le(at + 32);
    }
    return names;
}

// Lets a test compare listings as sets, because directory enumeration order is not fixed.
Names Sorted(Names n) {
    std::sort(n.begin(), n.end());
    return n;
}

// A fresh folder per test under the temporary folder, or under BRENVIK_PACKAGE_OUT (a Unix
// path) when a script wants to inspect what a test wrote.
class SyncFolder : public ::testing::Test {
protected:
    // The root is named after the running test, so tests never share files. Erasing it first
    // clears anything a previous run left behind.
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, temp);
        root_ = win::u16(temp) + u"brenvik-package-test-" +
                ascii_to_u16(::testing::UnitTest::GetInstance()->current_test_info()->name());
        Erase(root_);
        ASSERT_TRUE(CreateDirectoryW(wz(root_), nullptr));
        sync_ = root_ + u"\\VarnholtSync";
        target_ = root_ + u"\\target";
        CreateDirectoryW(wz(sync_), nullptr);
        CreateDirectoryW(wz(target_), nullptr);
        // Only target_ moves. The sync folder stays under the temporary root, so TearDown never
        // erases the inspected output.
        if (const char* out = std::getenv("BRENVIK_PACKAGE_OUT"); out && *out) {
            target_ = u"Z:" + ansi_to_u16(out);  // the C runtime hands the variable over in the ANSI code page
            // For example, /tmp/out becomes Z:\tmp\out.
            std::replace(target_.begin(), target_.end(), u'/', u'\\');
        }
    }
    void TearDown() override {
        SetCurrentDirectoryW(L"C:\\");
        Erase(root_);
    }
    std::u16string In(const std::u16string& name) const { return sync_ + u"\\" + name; }
    std::u16string Package() const { return target_ + u"\\Connect.zip"; }

    // root_ holds sync_ and normally target_. Only root_ is erased on teardown.
    std::u16string root_, sync_, target_;
};

TEST_F(SyncFolder, ListingSkipsDotsAndPlainFoldersOnly) {
    Put(In(u"a.fit"), "a");
    Put(In(u"b.txt"), "b");
    Put(In(u"stubborn.fit"), "s");
    // Gives the file unusual attributes. The listing must still report it.
    SetFileAttributesW(wz(In(u"stubborn.fit")), 39);
    CreateDirectoryW(wz(In(u"plain")), nullptr);
    CreateDirectoryW(wz(In(u"marked")), nullptr);
    SetFileAttributesW(wz(In(u"marked")), FILE_ATTRIBUTE_HIDDEN);
    // Pins the folder's attributes before the listing relies on them. If the file system stored
    // them differently, the test would fail here rather than in the listing.
    ASSERT_EQ(GetFileAttributesW(wz(In(u"marked"))), 18u);

    Names list{u"earlier"};
    // The listing appends to what the vector already holds, so "earlier" stays. The count returned
    // is the size of the whole list afterwards, which is 5 here and not the 4 names found.
    const int n = ListFolderFiles(sync_, u"*.*", &list);
    // A folder with more than the directory bit is listed.
    const Names expected{u"earlier", u"a.fit", u"b.txt", u"stubborn.fit", u"marked"};
    EXPECT_EQ(Sorted(list), Sorted(expected));
    EXPECT_EQ(n, static_cast<int>(expected.size()));
    Names fits;
    // The pattern filters the listing, and "fits" starts empty, so the count equals the two
    // matching names.
    EXPECT_EQ(ListFolderFiles(sync_, u"*.fit", &fits), 2);
    EXPECT_EQ(Sorted(fits), (Names{u"a.fit", u"stubborn.fit"}));
    // Without a list to fill, the count is 0.
    EXPECT_EQ(ListFolderFiles(sync_, u"*.*", nullptr), 0);
    // A missing folder adds nothing. The count is still the list's size, which is the 2 names
    // already in it.
    EXPECT_EQ(ListFolderFiles(root_ + u"\\missing", u"*.*", &fits), 2);
}

TEST_F(SyncFolder, RemovalErasesFilesAndLeavesWhatResists) {
    Put(In(u"a.fit"), "a");
    Put(In(u"stubborn.fit"), "s");
    SetFileAttributesW(wz(In(u"stubborn.fit")), 39);
    CreateDirectoryW(wz(In(u"sub")), nullptr);
    Put(In(u"sub\\inner.fit"), "i");

    // Only the top-level files go, including the one with unusual attributes. The folder itself
    // cannot be removed while "sub" is still in it.
    RemoveFolder(sync_);
    EXPECT_FALSE(Exists(In(u"a.fit")));
    EXPECT_FALSE(Exists(In(u"stubborn.fit")));
    EXPECT_TRUE(Exists(In(u"sub\\inner.fit")));  // subfolders are not descended
    EXPECT_TRUE(Exists(sync_));
    wchar_t cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    // RemoveFolder leaves the current directory at the drive root of the folder. For example,
    // root_ on C: gives "C:\", the first three characters of root_.
    EXPECT_EQ(win::u16(cwd), root_.substr(0, 3));

    Erase(In(u"sub"));
    // With "sub" erased, the folder is empty and this second call removes the folder itself.
    RemoveFolder(sync_);
    EXPECT_FALSE(Exists(sync_));
}

TEST_F(SyncFolder, RemovalIgnoresPathsShorterThanFive) {
    ASSERT_TRUE(SetCurrentDirectoryW(wz(root_)));
    CreateDirectoryW(L"abcd", nullptr);
    CreateDirectoryW(L"abcde", nullptr);
    // A relative path of four characters is refused and the folder stays. Five characters, as
    // "abcde", is enough.
    RemoveFolder(u"abcd");
    EXPECT_TRUE(Exists(root_ + u"\\abcd"));
    // RemoveFolder moves the current directory away, so it is set back before the next relative
    // path.
    ASSERT_TRUE(SetCurrentDirectoryW(wz(root_)));
    RemoveFolder(u"abcde");
    EXPECT_FALSE(Exists(root_ + u"\\abcde"));
}

TEST_F(SyncFolder, PackageHoldsListedFilesUnderBareNamesInListOrder) {
    std::string big;
    for (int i = 0; i < 5000; ++i) big += "record " + std::to_string(i) + "\n";
    Put(In(u"PFlowFile_1.fit"), big);
    Put(In(u"PFlowFile_0.fit"), "second file\n");
    Put(In(u"empty.fit"), "");
    CreateDirectoryW(wz(In(u"folder")), nullptr);
    Put(Package(), "an older package");

    // "folder" is a folder, so it is skipped and dropped from the returned list. The empty file is
    // still packed. The other names keep the order of the request, not the alphabetical order.
    const Names packed = PackFiles(Package(), sync_, {u"PFlowFile_1.fit", u"PFlowFile_0.fit", u"folder", u"empty.fit"});
    EXPECT_EQ(packed, (Names{u"PFlowFile_1.fit", u"PFlowFile_0.fit", u"empty.fit"}));
    // The older content was replaced. A leftover "an older package" file would give no names at
    // all.
    EXPECT_EQ(ZipNames(Package()), packed);
    // Repetitive text of about 60 KB must shrink below a quarter of its size.
    EXPECT_LT(Get(Package()).size(), big.size() / 4);  // compressed
}

// Recorded-like content: fixed-size records with a clock and slowly drifting values.
std::string Records(size_t size, uint32_t seed) {
    // Builds 12-byte records of three 32-bit fields: a clock that counts up, a value and the seed.
    // The output is cut to the exact size. For example, size 89 takes 8 records (96 bytes) and
    // keeps the first 89.
    std::string out;
    uint32_t clock = seed, value = 100;
    while (out.size() < size) {
        // The top four bits of the product give 0 to 15, and % 3 turns that into 0 to 2. Taking 1
        // away on the next line makes the value drift by -1, 0 or +1 per record.
        value += (clock * 2654435761u >> 28) % 3;
        value -= 1;
        const uint32_t fields[] = {clock++, value, seed};
        out.append(reinterpret_cast<const char*>(fields), sizeof fields);
    }
    out.resize(size);
    return out;
}

using testing_shared::ZlibRawDeflate9;

// The stored (compressed) data of the first entry of an archive.
std::string FirstEntryData(const std::string& zip) {
    // Reads the local header at offset 0. The compressed size is at offset 18, and the data starts
    // after the 30-byte header, the name and the extra field, whose lengths are at 26 and 28.
    if (zip.size() < 30) return {};
    auto u16le = [&](size_t at) { return static_cast<uint32_t>(uint8_t(zip[at]) | uint8_t(zip[at + 1]) << 8); };
    const uint32_t compressed = u16le(18) | u16le(20) << 16;
    return zip.substr(30 + u16le(26) + u16le(28), compressed);
}

// Raw inflate; a stream that is broken, or that ends before its data does, gives "broken".
std::string Inflate(const std::string& compressed) {
    z_stream z{};
    // A window of -15 selects raw deflate, with no zlib header or trailer, which is how ZIP stores
    // its entries.
    if (inflateInit2(&z, -15) != Z_OK) return "broken";
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    int rc = Z_OK;
    // Inflates in 64 KiB chunks for as long as inflate reports Z_OK. Running out of input before
    // the stream's end stops the loop with a code other than Z_STREAM_END.
    while (rc == Z_OK) {
        char chunk[65536];
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - z.avail_out);
    }
    // The stream must both reach its end and use up every input byte. Bytes left over after the
    // end also give "broken".
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return whole ? out : "broken";
}

struct Entry {
    std::u16string name;
    std::string data;  // inflated
    // The stored size from the local header, summed by the tests against zlib level 9.
    size_t compressed = 0;
};

// Every entry of an archive in the order of its local headers, inflated; the CRC and sizes of
// each header are checked against its data.
std::vector<Entry> Entries(const std::string& zip) {
    std::vector<Entry> entries;
    auto u16le = [&](size_t at) { return static_cast<uint32_t>(uint8_t(zip[at]) | uint8_t(zip[at + 1]) << 8); };
    auto u32le = [&](size_t at) { return u16le(at) | u16le(at + 2) << 16; };
    size_t at = 0;
    // Walks the local headers from offset 0 for as long as the local-header signature appears. The
    // walk stops at the central directory, whose signature differs. The sizes are taken from each
    // local header, so each entry's data must directly follow its header.
    while (at + 30 <= zip.size() && u32le(at) == 0x04034b50u) {
        Entry e;
        const uint32_t crc = u32le(at + 14), compressed = u32le(at + 18), size = u32le(at + 22);
        const size_t name_size = u16le(at + 26), data_at = at + 30 + name_size + u16le(at + 28);
        e.name = utf8_to_u16(zip.substr(at + 30, name_size));
        e.data = Inflate(zip.substr(data_at, compressed));
        e.compressed = compressed;
        // Method 8 is Deflate. A mismatch here, or in size or CRC, adds a non-fatal failure naming
        // the entry, and the walk goes on.
        EXPECT_EQ(u16le(at + 8), 8u) << u16_to_utf8(e.name) << ": Deflate";
        EXPECT_EQ(e.data.size(), size) << u16_to_utf8(e.name);
        EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())), crc)
            << u16_to_utf8(e.name);
        entries.push_back(std::move(e));
        // The next header starts right after this entry's compressed data.
        at = data_at + compressed;
    }
    return entries;
}

// Counts the results the workers left in the spool folder. A missing folder gives 0.
size_t SpoolFiles(const std::u16string& spool) {
    size_t n = 0;
    WIN32_FIND_DATAW d{};
    if (const win::unique_find f(FindFirstFileW(wz(spool + u"\\*.deflate"), &d)); f) {
        do ++n;
        while (FindNextFileW(f.get(), &d));
    }
    return n;
}

TEST_F(SyncFolder, DeflatingDuringDownloadsGivesTheSamePackageAndLeavesNothing) {
    const std::string first = Records(300000, 1);
    Put(In(u"PFlowFile_2.fit"), first);
    Put(In(u"PFlowFile_1.fit"), Records(70000, 2));
    Put(In(u"PFlowFile_0.fit"), Records(5000, 3));
    // Never submitted, so PackFiles must deflate this file itself.
    Put(In(u"Kept1_PFlowFile_0.fit"), "pending from an earlier run");  // never submitted
    // Submitted and deflated, then deleted below. Its spool result must be thrown away, because
    // the name is not in the package list.
    Put(In(u"discarded.fit"), "removed by the transfer after a failed download");
    const Names names = {u"PFlowFile_2.fit", u"Kept1_PFlowFile_0.fit", u"PFlowFile_1.fit", u"PFlowFile_0.fit"};
    const std::u16string spool = SpoolFolderFor(sync_);
    {
        PackingWorker worker(spool);
        for (const auto* name : {u"PFlowFile_2.fit", u"PFlowFile_1.fit", u"PFlowFile_0.fit", u"discarded.fit"})
            worker.Submit(In(name));
        worker.Drain();
        // Each of the four submitted files has its own result.
        ASSERT_EQ(SpoolFiles(spool), 4u) << "the workers did not deflate the submitted files";
        DeleteFileW(wz(In(u"discarded.fit")));
        // Changed after the worker read it: packed as it is now, not as it was.
        Put(In(u"PFlowFile_1.fit"), Records(80000, 4));
        // Locked against reading: only the worker's result can pack it.
        const win::unique_file locked(
            CreateFileW(wz(In(u"PFlowFile_2.fit")), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(locked);
        // Packing runs while the worker still exists. Its destruction at the end of the block must
        // remove the spool folder.
        EXPECT_EQ(PackFiles(Package(), sync_, names, &worker), names);
    }
    EXPECT_FALSE(Exists(spool)) << "the spool folder stayed";
    const std::string assembled = Get(Package());
    // The first entry is the locked file. Its content matches what the worker read earlier.
    EXPECT_EQ(Inflate(FirstEntryData(assembled)), first);
    // The assembled entry may be no larger than zlib's level 9 output for the same data.
    EXPECT_LE(FirstEntryData(assembled).size(), ZlibRawDeflate9(first).size()) << "larger than zip -9's";

    // Without the worker, from the same files: the same archive byte for byte.
    const std::u16string plain = root_ + u"\\plain.zip";
    // Packing the same files without the worker must give identical bytes. So the stale result for
    // the rewritten PFlowFile_1 was not used, and the spool results match direct deflating.
    EXPECT_EQ(PackFiles(plain, sync_, names), names);
    EXPECT_EQ(Get(plain), assembled);
    EXPECT_FALSE(Exists(spool));
}

TEST_F(SyncFolder, DrainingWaitsForEveryQueuedFileBeforePackingStarts) {
    // More work than the workers can have done: Drain returns only when every file is
    // deflated.
    Names names;
    for (int i = 0; i < 6; ++i) {
        names.push_back(u"PFlowFile_" + int_to_u16(i) + u".fit");
        Put(In(names.back()), Records(600000, 10 + i));
    }
    const std::u16string spool = SpoolFolderFor(sync_);
    {
        PackingWorker worker(spool);
        // Submitted in reverse, so the queue order differs from the package order checked later.
        for (auto it = names.rbegin(); it != names.rend(); ++it) worker.Submit(In(*it));
        worker.Drain();
        // Drain has returned only after all six results exist.
        EXPECT_EQ(SpoolFiles(spool), names.size());
        // Every source locked against reading: only results made before can be packed.
        std::vector<win::unique_file> locks;
        for (const auto& name : names) {
            locks.emplace_back(CreateFileW(wz(In(name)), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(locks.back());
        }
        // Every source is locked, so each entry must come from the spool.
        EXPECT_EQ(PackFiles(Package(), sync_, names, &worker), names);
    }
    EXPECT_FALSE(Exists(spool));
    const std::u16string plain = root_ + u"\\plain.zip";
    EXPECT_EQ(PackFiles(plain, sync_, names), names);
    // The spool-built archive and the directly built one are identical byte for byte.
    EXPECT_EQ(Get(plain), Get(Package()));
}

TEST_F(SyncFolder, WorkersOnEveryCorePackEntriesWholeInTheQueueOrder) {
    // More files than workers, of sizes from nothing to several deflate blocks, submitted in
    // the queue's order and finished in whatever order the workers take.
    Names names;
    std::vector<std::string> contents;
    // Includes empty and one-byte files, and sizes around 1 MiB (1048576 and one more) and 2 MiB.
    const size_t sizes[] = {0, 89, 300000, 2500000, 70000, 2097152, 1048576, 1048577, 5000, 300000, 1, 2000000};
    for (size_t i = 0; i < std::size(sizes); ++i) {
        names.push_back(u"PFlowFile_" + int_to_u16(static_cast<int>(i)) + u".fit");
        contents.push_back(Records(sizes[i], 100 + static_cast<uint32_t>(i)));
        Put(In(names.back()), contents.back());
    }
    const std::u16string spool = SpoolFolderFor(sync_);
    // Each run reuses the same spool path, so each worker must leave it gone before the next one
    // starts.
    for (const unsigned workers : {1u, 3u, DefaultPackingWorkers()}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        {
            PackingWorker worker(spool, workers);
            for (const auto& name : names) worker.Submit(In(name));
            EXPECT_EQ(PackFiles(Package(), sync_, names, &worker), names);
            EXPECT_GE(worker.StartedWorkers(), 1u);
            // No more workers start than were asked for. With 3 workers and 12 files, at least 2
            // must have started.
            EXPECT_LE(worker.StartedWorkers(), workers);
            if (workers == 3u) {
                EXPECT_GE(worker.StartedWorkers(), 2u) << "the files waited for one worker";
            }
        }
        EXPECT_FALSE(Exists(spool)) << "the spool folder stayed";
        const std::vector<Entry> entries = Entries(Get(Package()));
        // A wrong count ends the test, because the loop below indexes by position.
        ASSERT_EQ(entries.size(), names.size());
        size_t ours = 0, zip9 = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(entries[i].name, names[i]);
            // EXPECT_TRUE on == keeps a failure from printing megabytes of record data.
            EXPECT_TRUE(entries[i].data == contents[i]) << u16_to_utf8(names[i]) << ": not whole";
            ours += entries[i].compressed;
            zip9 += ZlibRawDeflate9(contents[i]).size();
        }
        // The total compressed size of all entries may not exceed the sum of zlib level 9 sizes
        // for the same contents.
        EXPECT_LE(ours, zip9) << "larger than zip -9's";
    }
    EXPECT_GE(DefaultPackingWorkers(), 1u);
}

TEST_F(SyncFolder, AFileAWorkerCannotReadLeavesNoSpoolAndIsPackedWhenItCanBe) {
    Put(In(u"PFlowFile_0.fit"), Records(300000, 5));
    Put(In(u"PFlowFile_1.fit"), Records(300000, 6));
    const Names names = {u"PFlowFile_0.fit", u"PFlowFile_1.fit"};
    const std::u16string spool = SpoolFolderFor(sync_);
    {
        PackingWorker worker(spool, 2);
        {
            // Locked against reading while the workers try it: they fail on it.
            const win::unique_file locked(
                CreateFileW(wz(In(u"PFlowFile_1.fit")), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(locked);
            for (const auto& name : names) worker.Submit(In(name));
            worker.Drain();
            // The worker that failed to read the locked file left no partial result, so only the
            // other file's result exists.
            EXPECT_EQ(SpoolFiles(spool), 1u) << "a failed worker left a spool file";
        }
        // Taken at packing time, it is deflated then.
        EXPECT_EQ(PackFiles(Package(), sync_, names, &worker), names);
    }
    EXPECT_FALSE(Exists(spool));
    const std::vector<Entry> entries = Entries(Get(Package()));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[1].data == Records(300000, 6));
}

TEST_F(SyncFolder, StoppedWorkersEndAtOnceLeavingNoFileOpenAndNothingBehind) {
    // Files long enough that finishing them would take seconds: a stop must not wait for that.
    for (int i = 0; i < 3; ++i) Put(In(u"PFlowFile_" + int_to_u16(i) + u".fit"), Records(40000000, i));
    const std::u16string spool = SpoolFolderFor(sync_);
    std::chrono::steady_clock::duration stopping{};
    {
        PackingWorker worker(spool, 2);
        for (int i = 0; i < 3; ++i) worker.Submit(In(u"PFlowFile_" + int_to_u16(i) + u".fit"));
        // Waits up to 200 × 5 ms for the first spool file, as a sign that deflating has begun.
        for (int i = 0; i < 200 && SpoolFiles(spool) == 0; ++i) Sleep(5);  // let them start
        const auto start = std::chrono::steady_clock::now();
        worker.Stop();
        stopping = std::chrono::steady_clock::now() - start;
    }
    // At once: a block of deflate at most, not the rest of a file (generous for a loaded machine).
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(stopping).count(), 1000);
    EXPECT_FALSE(Exists(spool));
    // Removal succeeds only if the stopped workers have closed every source file.
    RemoveFolder(sync_);  // Windows keeps a folder whose file is still open
    EXPECT_FALSE(Exists(sync_));
}

TEST_F(SyncFolder, AfterAStopWhatIsLeftIsDeflatedWhenPacked) {
    Names names;
    for (int i = 0; i < 6; ++i) {
        names.push_back(u"PFlowFile_" + int_to_u16(i) + u".fit");
        Put(In(names.back()), Records(1500000, 20 + i));
    }
    const std::u16string spool = SpoolFolderFor(sync_);
    {
        PackingWorker worker(spool, 2);
        for (const auto& name : names) worker.Submit(In(name));
        // Gives the workers a moment to begin before the stop, so some files are partly or wholly
        // undone.
        Sleep(50);
        worker.Stop();
        worker.Submit(In(names[0]));  // queues nothing more
        worker.Drain();               // nothing to wait for
        EXPECT_EQ(PackFiles(Package(), sync_, names, &worker), names);
    }
    EXPECT_FALSE(Exists(spool));
    const std::vector<Entry> entries = Entries(Get(Package()));
    ASSERT_EQ(entries.size(), names.size());
    // Every file is packed whole, whether a worker finished it or PackFiles deflated it after the
    // stop.
    for (size_t i = 0; i < names.size(); ++i) EXPECT_TRUE(entries[i].data == Records(1500000, 20 + static_cast<uint32_t>(i)));
}

TEST_F(SyncFolder, UnwritablePackageRaisesWithPathAndLeavesNoPartialFile) {
    Put(In(u"a.fit"), "a");
    const std::u16string blocked = root_ + u"\\blocked";
    CreateDirectoryW(wz(blocked), nullptr);
    // A folder named Connect.zip makes the package path impossible to create as a file.
    CreateDirectoryW(wz(blocked + u"\\Connect.zip"), nullptr);  // a folder in the package's place
    struct Case {
        const char* what;
        std::u16string folder;
        Names names;
        std::u16string named;  // how the message must name the file
    };
    const Case cases[] = {
        {"missing target folder", root_ + u"\\missing", {u"a.fit"},
         root_ + u"\\missing\\Connect.zip could not be written: "},
        {"package path is a folder", blocked, {u"a.fit"}, blocked + u"\\Connect.zip could not be written: "},
        {"source file vanished", target_, {u"a.fit", u"gone.fit"}, std::u16string(u"\"").append(In(u"gone.fit")).append(u"\": ")},
    };
    for (const Case& c : cases) {
        const std::u16string package = c.folder + u"\\Connect.zip";
        try {
            PackFiles(package, sync_, c.names);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error& e) {
            // Only a substring is checked, because the system's error text follows the colon.
            EXPECT_NE(e.text().find(c.named), std::u16string::npos) << c.what << ": " << e.what();
        }
        // An empty name list means either no file or no valid archive. For the folder case, Get
        // reads nothing from the folder.
        EXPECT_TRUE(ZipNames(package).empty()) << c.what << ": a partial package was left";
    }
    // A source held by another program for longer than the wait is named as held.
    Put(In(u"held.fit"), "h");
    // Opened without sharing, so PackFiles cannot read the file for as long as this handle lives.
    const win::unique_file held(CreateFileW(wz(In(u"held.fit")), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    try {
        PackFiles(Package(), sync_, {u"a.fit", u"held.fit"});
        ADD_FAILURE() << "held source: no error";
    } catch (const Error& e) {
        // The whole message is fixed, unlike the other cases.
        EXPECT_EQ(e.text(), In(u"held.fit") + u" is in use by another program (a virus scanner?). No session was lost, "
                                               u"please try again.");
    }
    EXPECT_TRUE(ZipNames(Package()).empty()) << "held source: a partial package was left";
}

TEST_F(SyncFolder, PendingDownloadsAreSetAsideFromTheWindowsNames) {
    Put(In(u"PFlowFile_0.fit"), "earlier session");
    Put(In(u"Kept1_PFlowFile_0.fit"), "older session");
    Put(In(u"notes.txt"), "n");
    CreateDirectoryW(wz(In(u"sub")), nullptr);

    const PendingFiles pending = TakePending(sync_);
    EXPECT_FALSE(pending.blocked);
    // PFlowFile_0.fit is renamed to Kept2_ because Kept1_ is already taken. Files without that
    // name pattern keep their names. The folder "sub" is not listed.
    EXPECT_EQ(Sorted(pending.names), Sorted({u"Kept2_PFlowFile_0.fit", u"Kept1_PFlowFile_0.fit", u"notes.txt"}));
    EXPECT_FALSE(Exists(In(u"PFlowFile_0.fit")));
    EXPECT_EQ(Get(In(u"Kept2_PFlowFile_0.fit")), "earlier session");
    EXPECT_EQ(Get(In(u"Kept1_PFlowFile_0.fit")), "older session");

    // A folder under the planned name (folders are not listed) keeps the file where it is.
    Put(In(u"PFlowFile_3.fit"), "stuck session");
    // The listing does not see folders, so Kept1_ looks free. The rename then fails on the folder,
    // blocked is set, and the file stays where it was.
    CreateDirectoryW(wz(In(u"Kept1_PFlowFile_3.fit")), nullptr);
    const PendingFiles stuck = TakePending(sync_);
    EXPECT_TRUE(stuck.blocked);
    EXPECT_EQ(Get(In(u"PFlowFile_3.fit")), "stuck session");
}

TEST_F(SyncFolder, DeliveryReturnsThePackagesEntriesAndWhetherTheFolderStays) {
    struct Case {
        const char* what;
        Names pending;  // files present before the window
        Names fresh;    // files the window wrote
        bool targetMissing;
        int32_t result;
        Names packaged;  // empty: no package
        bool keep;
    };
    const Case cases[] = {
        {"nothing in the queue", {}, {}, false, 0, {}, false},
        {"new downloads", {}, {u"PFlowFile_0.fit", u"PFlowFile_1.fit"}, false, 2,
         {u"PFlowFile_0.fit", u"PFlowFile_1.fit"}, false},
        {"pending only", {u"Kept1_a.fit", u"b.fit"}, {}, false, 2, {u"Kept1_a.fit", u"b.fit"}, false},
        {"pending and new", {u"x.fit", u"y.fit"}, {u"PFlowFile_0.fit"}, false, 3,
         {u"x.fit", u"y.fit", u"PFlowFile_0.fit"}, false},
        {"target folder missing", {u"x.fit"}, {u"PFlowFile_0.fit"}, true, 0, {}, true},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty sync folder and no package.
        Erase(sync_);
        CreateDirectoryW(wz(sync_), nullptr);
        Erase(Package());
        for (const auto& n : c.pending) Put(In(n), "pending");
        for (const auto& n : c.fresh) Put(In(n), "fresh");
        const std::u16string target = c.targetMissing ? root_ + u"\\missing" : target_;

        // The FIT check is the driver's (the contents here are no FIT files); the rule that
        // only ".fit" names are packed is the queue's own.
        const Delivery d = DeliverPackage(sync_, target, [](const std::u16string&) { return true; });
        // For the cases shown, result is the number of packed entries, or 0 when there is nothing
        // to pack or no package could be written. keep_sync is true only for the missing target.
        EXPECT_EQ(d.result, c.result) << c.what;
        EXPECT_EQ(d.keep_sync, c.keep) << c.what;
        // Sorted, because the order of entries is not asserted here.
        EXPECT_EQ(Sorted(ZipNames(Package())), Sorted(c.packaged)) << c.what;
        if (c.keep) {
            // A failure must name the package path that could not be written.
            EXPECT_NE(d.failure.find(target + u"\\Connect.zip"), std::u16string::npos) << c.what;
        } else {
            EXPECT_TRUE(d.failure.empty()) << c.what;
        }
    }
}

}  // namespace
}  // namespace brenvik
