#pragma once
// Stand-ins for the bookkeeping's store and the file seam: a store in memory, and the system's
// files with a fault at the k-th write (plain: the write fails with an error; torn: half of it
// lands, then the host dies; full: the disk is full; held: another program holds the file for
// longer than the platform's seam waits, so it fails as that seam then fails).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/disk_full.h"
#include "common/error.h"
#include "common/file_error.h"
#include "common/file_ops.h"
#include "common/file_seam.h"
#include "import/bookkeeping/bookkeeping.h"

namespace brenvik::test {

class MemoryStore final : public BookkeepingStore {
public:
    Bookkeeping Load() override { return state; }
    void Save(const Bookkeeping& s) override {
        state = s;
        ++saves;
    }
    Bookkeeping state;
    int saves = 0;
};

// A store on a disk that fills up: the saves after the first `good_saves` meet a full disk.
class FillingStore final : public BookkeepingStore {
public:
    explicit FillingStore(int good_saves) : good_saves(good_saves) {}
    Bookkeeping Load() override { return state; }
    void Save(const Bookkeeping& s) override {
        if (++saves > good_saves) throw DiskFullError(u"C:\\State");
        state = s;
    }
    Bookkeeping state;
    int good_saves;
    int saves = 0;
};

// The host died: nothing after it runs. Not a brenvik::Error, so no handler of ours takes it.
struct HostDied {};

class FaultySeam final : public FileSeam {
public:
    enum class Kind { plain, torn, full, held };
    explicit FaultySeam(FileSeam& inner = SystemFiles()) : inner_(inner) {}

    // Faults the k-th write from now (1-based), and with `lasting` every write after it too (a
    // disk that stays full); 0 for none.
    void FailAt(int k, Kind kind, bool lasting = false) {
        fail_at_ = k;
        kind_ = kind;
        lasting_ = lasting;
        writes = 0;
        fired = false;
        raised = false;
    }
    int writes = 0;  // writes since the last FailAt
    bool fired = false;
    std::vector<std::u16string> trail;  // every write that happened, as "<call> <path>", oldest first
    bool raised = false;  // a fault raised an error (a removal only resists)

    void WriteFlushed(const std::u16string& path, std::string_view bytes) override {
        if (Due()) {
            if (kind_ == Kind::torn) {
                inner_.WriteFlushed(path, bytes.substr(0, bytes.size() / 2));
                throw HostDied{};
            }
            Raise(path);
        }
        inner_.WriteFlushed(path, bytes);
        trail.push_back(u"WriteFlushed " + path);
    }
    void Rename(const std::u16string& from, const std::u16string& to) override {
        if (Due()) {
            if (kind_ == Kind::torn) throw HostDied{};  // one step: it happened or not
            Raise(from);
        }
        inner_.Rename(from, to);
        trail.push_back(u"Rename " + from);
    }
    std::optional<std::string> Read(const std::u16string& path) override { return inner_.Read(path); }
    bool Remove(const std::u16string& path) override {
        if (Due()) {
            if (kind_ == Kind::torn) throw HostDied{};
            return false;  // it resists
        }
        trail.push_back(u"Remove " + path);
        return inner_.Remove(path);
    }
    void RemoveFolder(const std::u16string& folder) override {
        if (Due()) {
            if (kind_ == Kind::torn) {
                // Half of its files go, then the host dies.
                const auto names = inner_.List(folder);
                for (size_t i = 0; i < names.size() / 2; ++i) inner_.Remove(AddBackslash(folder) + names[i]);
                throw HostDied{};
            }
            return;  // it resists
        }
        trail.push_back(u"RemoveFolder " + folder);
        inner_.RemoveFolder(folder);
    }
    std::vector<std::u16string> List(const std::u16string& folder) override { return inner_.List(folder); }
    bool Exists(const std::u16string& path) override { return inner_.Exists(path); }

private:
    bool Due() {
        ++writes;
        const bool due = fail_at_ > 0 && (writes == fail_at_ || (lasting_ && writes > fail_at_));
        if (due) fired = true;
        return due;
    }
    [[noreturn]] void Raise(const std::u16string& path) {
        raised = true;
        if (kind_ == Kind::full) throw DiskFullError(FolderOf(path));
        if (kind_ == Kind::held) throw FileError(path, true, std::u16string());
        throw Error(u"Cannot write \"" + path + u"\": simulated");
    }
    FileSeam& inner_;
    int fail_at_ = 0;
    Kind kind_ = Kind::plain;
    bool lasting_ = false;
};

}  // namespace brenvik::test
