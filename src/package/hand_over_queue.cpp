#include "package/hand_over_queue.h"

#include <algorithm>
#include <exception>

#include "common/disk_full.h"
#include "common/error.h"
#include "common/file_ops.h"
#include "common/text.h"
#include "common/text_helpers.h"
#include "common/user_file_key.h"
#include "package/delivery_rules.h"

namespace brenvik {
namespace {

bool FitName(const std::u16string& name) {
    if (name.size() < 4) return false;
    std::u16string suffix = name.substr(name.size() - 4);
    for (auto& c : suffix)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return suffix == u".fit";
}

// What the user is told when the package was not handed over: a full disk has its one message.
std::u16string FailureText(const std::exception& e, const std::u16string& package, Language language) {
    if (const auto* full = dynamic_cast<const DiskFullError*>(&e)) return RenderStatus(*full->status(), language);
    if (const auto* error = dynamic_cast<const Error*>(&e))
        return RenderStatus(PackageFailedStatus(package, error->text(language)), language);
    return RenderStatus(PackageFailedStatus(package, utf8_to_u16(e.what())), language);
}

}  // namespace

std::u16string UserSyncFolder(const std::u16string& temp, const std::u16string& user_section) {
    return AddBackslash(temp) + u"VarnholtSync-" + UserFileKey(user_section);
}

std::u16string SharedSyncFolder(const std::u16string& temp) { return AddBackslash(temp) + u"VarnholtSync"; }

int AdoptSharedQueue(FileSeam& files, const std::u16string& shared_dir, const std::u16string& sync_dir,
                     const SessionCheck& belongs) {
    if (!files.Exists(shared_dir)) return 0;
    const std::u16string from = AddBackslash(shared_dir);
    const std::u16string to = AddBackslash(sync_dir);
    int left = 0;
    for (const auto& name : files.List(shared_dir)) {
        if (!FitName(name)) continue;  // no session: not ours to judge
        if (!belongs(from + name)) {
            ++left;
            continue;
        }
        std::u16string free_name = name;
        for (int k = 1; files.Exists(to + free_name); ++k) free_name = u"Kept" + int_to_u16(k) + u'_' + name;
        try {
            files.Rename(from + name, to + free_name);
        } catch (const Error&) {
            ++left;  // it stays where it was, and is still this user's next time
        }
    }
    if (files.List(shared_dir).empty()) files.RemoveFolder(shared_dir);
    return left;
}

std::u16string RetiredFolder(const std::u16string& sync_dir, int k) {
    return sync_dir + u".done" + (k > 1 ? int_to_u16(k) : std::u16string());
}

void ClearRetired(FileSeam& files, const std::u16string& sync_dir) {
    for (int k = 1; k <= kRetiredNames; ++k)
        if (files.Exists(RetiredFolder(sync_dir, k))) files.RemoveFolder(RetiredFolder(sync_dir, k));
}

std::vector<std::u16string> SortQueue(FileSeam& files, const std::u16string& sync_dir, const SessionCheck& check,
                                      const QueueLog& log) {
    std::vector<std::u16string> kept;
    const std::u16string base = AddBackslash(sync_dir);
    for (const auto& name : files.List(sync_dir)) {
        if (FitName(name) && check(base + name)) {
            kept.push_back(name);
            continue;
        }
        const bool removed = files.Remove(base + name);
        if (log)
            log((removed ? u"Removed from the sync folder (no whole FIT file): " : u"Not a whole FIT file, left: ") +
                base + name);
    }
    return kept;
}

Delivery DeliverQueue(FileSeam& files, const std::u16string& sync_dir, const std::u16string& target_dir,
                      const SessionCheck& check, const PackStep& pack, const std::function<void()>& release_spool,
                      const QueueLog& log, Language language) {
    Delivery delivery;
    const std::u16string package = AddBackslash(target_dir) + u"Connect.zip";
    const std::vector<std::u16string> names = SortQueue(files, sync_dir, check, log);
    if (!names.empty()) {
        try {
            delivery.result = static_cast<int32_t>(pack(package, sync_dir, names).size());
        } catch (const std::exception& e) {
            delivery.keep_sync = true;
            delivery.failure = FailureText(e, package, language);
            return delivery;
        }
    }
    // The spool holds nothing the next call needs; removed now, so the retirement stays last.
    if (release_spool) release_spool();
    // The last write of the call: the whole queue retired in one step.
    try {
        // A retired folder that resisted its removal (a locked file) must not block the queue
        // for good: the next free name takes it.
        int k = 1;
        while (k <= kRetiredNames && files.Exists(RetiredFolder(sync_dir, k))) ++k;
        if (k > kRetiredNames) throw Error(u"Cannot retire \"" + sync_dir + u"\": every retired name is taken");
        files.Rename(sync_dir, RetiredFolder(sync_dir, k));
    } catch (const Error& e) {
        delivery.keep_sync = true;
        if (names.empty()) return delivery;  // nothing handed over; the queue simply stays
        // The queue stays whole, so its package must not count: the next run hands it over.
        files.Remove(package);
        delivery.result = 0;
        delivery.failure = FailureText(e, package, language);
    }
    return delivery;
}

}  // namespace brenvik
