#pragma once
// The sync folder is the hand-over queue: whatever whole session is in it reaches the host, in
// this run's package or the next one's. The host takes a package only once the import call
// has returned, so nothing of the queue is deleted before that; the call's last write retires
// the whole queue in one rename, and the next run removes what that left.
//
// The order of writes of one import call, and why a host that dies right after each one loses
// nothing and gets nothing twice:
//  1. The folders earlier retires left (<sync>.done, ...) are removed. Its sessions were in a package
//     the host took when that call returned.
//  2. Files in the queue that are no whole session (a ".part", a cut ".fit", anything else) are
//     removed and logged. None of them was ever handed over; the service still offers them.
//  3. Pending sessions (left by a run that died) that a new download would overwrite are renamed
//     ("Kept<k>_..."): a rename within the queue keeps them in it.
//  4. The window downloads into the queue; each session's file lands there whole (renamed from
//     its partial file) before its bookkeeping says it was handed over. The bookkeeping's own
//     file is replaced in one rename (bookkeeping_file.h); a host that dies before that leaves
//     the session in the queue AND known by its FIT key at the next start (the driver reads the
//     keys of pending files), so it is handed over once and not fetched again.
//  5. The queue is sorted again (step 2) and packed into Connect.zip, written whole or removed;
//     then the packing spool (<sync>.spool, no state) goes. A host that dies meanwhile never
//     took the package; the queue is still whole.
//  6. The queue is renamed to <sync>.done: the last write. Before it the next run finds every
//     session again (and the package of this call was never taken); after it, the call returns.
// When the package cannot be written (a full disk) or the rename fails, the queue stays as it is,
// a package already written is removed, and the call returns 0: the next run hands it over.
//
// Each host user has a queue of their own (UserSyncFolder), so a session is only ever handed to
// the user who downloaded it; one import call at a time holds it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/file_seam.h"
#include "common/status.h"

namespace brenvik {

// Whether the file at this path is a whole session (the FIT check); given by the caller.
using SessionCheck = std::function<bool(const std::u16string& path)>;
// Writes the package from the folder's named files; returns the names packed. Throws
// brenvik::Error (DiskFullError on a full disk), with no partial package left behind.
using PackStep = std::function<std::vector<std::u16string>(const std::u16string& package, const std::u16string& folder,
                                                           const std::vector<std::u16string>& names)>;
// One line for the log of what was removed.
using QueueLog = std::function<void(const std::u16string& line)>;

// The queue of one host user: AddBackslash(temp) + "VarnholtSync-" + UserFileKey(user_section),
// named by the same rule as the user's bookkeeping file.
std::u16string UserSyncFolder(const std::u16string& temp, const std::u16string& user_section);
// The one queue of every user that earlier versions kept: AddBackslash(temp) + "VarnholtSync".
std::u16string SharedSyncFolder(const std::u16string& temp);

// Moves the whole sessions of the shared queue that `belongs` gives to this user into the
// user's queue (under a free name), one rename each; the shared folder goes once it holds
// no file. Returns how many ".fit" files stay there (another user's, or no one's we can tell);
// other files are left alone.
int AdoptSharedQueue(FileSeam& files, const std::u16string& shared_dir, const std::u16string& sync_dir,
                     const SessionCheck& belongs);

// Where a retire moves the queue: <sync>.done, or <sync>.done<k> (k up to kRetiredNames) while
// an earlier one resists its removal.
inline constexpr int kRetiredNames = 16;
std::u16string RetiredFolder(const std::u16string& sync_dir, int k = 1);

// Step 1: removes every retired folder, with whatever it holds.
void ClearRetired(FileSeam& files, const std::u16string& sync_dir);

// Step 2: keeps only ".fit" files (any case) that pass the check; removes and logs the rest.
// Returns the names kept, in listing order.
std::vector<std::u16string> SortQueue(FileSeam& files, const std::u16string& sync_dir, const SessionCheck& check,
                                      const QueueLog& log);

struct Delivery {
    int32_t result = 0;      // what the import call returns
    bool keep_sync = false;  // the queue stays for the next run
    std::u16string failure;  // for the user, when the package could not be handed over
};

// Steps 5 and 6. Packs AddBackslash(target_dir) + "Connect.zip" when the queue holds whole
// sessions (new ones, or ones a call that died left), calls `release_spool` (may be empty) and
// retires the queue. The result is the number of entries of the package written, 0 without one.
Delivery DeliverQueue(FileSeam& files, const std::u16string& sync_dir, const std::u16string& target_dir,
                      const SessionCheck& check, const PackStep& pack, const std::function<void()>& release_spool,
                      const QueueLog& log, Language language);

}  // namespace brenvik
