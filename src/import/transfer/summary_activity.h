#pragma once
// What a FIT file built for a session without a recording says, taken from the service's
// summary of it.
#include <optional>

#include "fit/fit_writer.h"
#include "import/answers/exercise_summaries.h"

namespace brenvik {

// The activity of a summary; nullopt when it lacks a start or a duration that can be read (a
// file without them would put the session at the wrong day or length). The start is the local
// "start_time" less its "start_time_utc_offset" (a start that names its own zone keeps it; no
// offset at all reads as UTC). Values a FIT field cannot hold (a heart rate above 254, say) are
// left out, as missing ones are.
std::optional<FitActivity> ActivityOf(const ExerciseSummary& summary);

}  // namespace brenvik
