#pragma once
// The plug-in's own bookkeeping of one user, kept in a file of its own beside the ini (never in
// the ini, which the host rewrites in place): which sessions were handed over from the open
// transaction, and the exercise ledger. The transfer changes it as it goes and hands every new
// state to a BookkeepingStore, which makes it durable before the call returns.
#include <string>
#include <vector>

#include "import/bookkeeping/exercise_ledger.h"

namespace brenvik {

struct Bookkeeping {
    // HandedOver: ids of the sessions already handed to the host from a transaction that was
    // not committed; later runs skip them and commit once every entry was handed over.
    std::vector<std::string> handed_over;
    ExerciseLedger ledger;
    bool operator==(const Bookkeeping&) const = default;
};

class BookkeepingStore {
public:
    virtual ~BookkeepingStore() = default;
    // The last state saved whole; an empty one when there is none (or none readable).
    virtual Bookkeeping Load() = 0;
    // Replaces the stored state in one step: after a crash at any instant, Load gives either
    // the previous state or this one. Throws brenvik::Error when it cannot be made durable.
    virtual void Save(const Bookkeeping& state) = 0;
};

}  // namespace brenvik
