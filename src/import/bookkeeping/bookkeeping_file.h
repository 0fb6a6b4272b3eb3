#pragma once
// The bookkeeping's own file beside the plug-in ini, one per user, and its migration out of
// the ini where earlier versions kept it.
//
// Form (bytes, portable):
//   brenvik-bookkeeping 1\n
//   crc32=<8 lower-case hex digits> bytes=<decimal length of the body>\n
//   <body>
// The body is one line per item, fields separated by one blank:
//   H <id>                                                   handed over from the open transaction
//   S <id> <upload> <fate>                                   the ledger's sessions (fate h, n, g)
//   K <key> <recorded>                                       the ledger's FIT identity keys
//   D <id> <verdict> <verdict_time> <failed_runs> <last_failed>   doubts (verdict h, n, g)
// Ids and keys are percent-encoded (every byte but A-Z a-z 0-9 - . _ ~ as %XX); numbers are
// decimal and may be negative. A file whose checksum, length or any line does not read back
// exactly is damaged and not used at all: the store falls back to the previous copy.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/file_seam.h"
#include "common/ini_store.h"
#include "import/bookkeeping/bookkeeping.h"

namespace brenvik {

std::string FormatBookkeeping(const Bookkeeping& state);
std::optional<Bookkeeping> ParseBookkeeping(std::string_view bytes);

// CRC-32 (IEEE, as in ZIP) of the bytes.
uint32_t Crc32(std::string_view bytes);

// "<folder of the ini>\brenvik-<UserFileKey(user section)>.state".
std::u16string BookkeepingPath(const std::u16string& ini_path, const std::u16string& user_section);

// The store over one file. Save writes "<path>.new" (flushed), moves the current file to
// "<path>.prev" and renames the new one to <path>; each step is one write of the seam, so after
// a crash at any instant Load finds the new state, or the previous one. Load reads <path>, and
// the previous copy when <path> is missing or damaged. Save writes nothing when the content is
// the same as what was last loaded or saved.
class FileBookkeepingStore final : public BookkeepingStore {
public:
    FileBookkeepingStore(FileSeam& files, std::u16string path);
    Bookkeeping Load() override;
    void Save(const Bookkeeping& state) override;

private:
    FileSeam& files_;
    std::u16string path_;
    std::optional<std::string> written_;  // the bytes the current file holds, when known
    bool current_damaged_ = false;        // <path> exists but cannot be used: not to become the copy
};

// The state at the start of a run: the store's, with whatever the ini still holds in the keys
// of earlier versions (HandedOver, ListSeen.., FitKeys..) added. When the ini held any, the
// merged state is saved FIRST and only then are those keys removed from the ini: a crash in
// between leaves them to be merged again, which adds nothing twice. A save that fails with an
// Error (a full disk) is not raised: the ini is left as it was, the merged state is returned and
// the run's own saves write it (or hold the queue). Anything else (a host that dies) passes.
Bookkeeping LoadBookkeeping(BookkeepingStore& store, IniStore& ini, const std::u16string& user_section);

}  // namespace brenvik
