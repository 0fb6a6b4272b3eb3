#include "package/hand_over_queue.h"

#include <algorithm>
#include <exception>

#include "common/disk_full.h"
#include "common/error.h"
#include "common/file_ops.h"
#include "common/text.h"
#include "common/text_helpers.h"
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

Delivery DeliverQueue(FileSeam& files, const std::u16string& sync_dir, const std::u16string& target_dir, int32_t count,
                      const std::vector<std::u16string>& pending, const SessionCheck& check, const PackStep& pack,
                      const QueueLog& log, Language language) {
    Delivery delivery;
    delivery.result = count;
    const std::u16string package = AddBackslash(target_dir) + u"Connect.zip";
    bool packed_any = false;
    if (ShouldPack(count, pending.size())) {
        const std::vector<std::u16string> names = SortQueue(files, sync_dir, check, log);
        if (!names.empty()) {
            try {
                const std::vector<std::u16string> packed = pack(package, sync_dir, names);
                const auto pending_packed = std::count_if(pending.begin(), pending.end(), [&](const std::u16string& n) {
                    return std::find(packed.begin(), packed.end(), n) != packed.end();
                });
                delivery.result = DeliveredCount(count, static_cast<size_t>(pending_packed));
                packed_any = true;
            } catch (const std::exception& e) {
                delivery.result = 0;
                delivery.keep_sync = true;
                delivery.failure = FailureText(e, package, language);
                return delivery;
            }
        }
    }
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
        if (!packed_any) return delivery;  // nothing handed over; the queue simply stays
        // The queue stays whole, so its package must not count: the next run hands it over.
        files.Remove(package);
        delivery.result = 0;
        delivery.failure = FailureText(e, package, language);
    }
    return delivery;
}

}  // namespace brenvik
