// Writes the FIT files the plug-in builds from a few session summaries into a folder, for the
// official FIT SDK to read (tools/flow-sim/tests/fit_reader_check.sh checks what it reads).
//   fit-writer-samples DIR
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fit/fit_writer.h"
#include "import/answers/exercise_summaries.h"
#include "import/transfer/summary_activity.h"

// Reads four session summaries, turns each into an activity, encodes it as FIT bytes and writes it
// into the folder named on the command line, creating the folder if needed. The three stages are
// chained through optionals, so a summary that fails at any stage stops the run. Exit code 2 means
// a wrong argument count, 1 a summary that was not built, and 0 that every file was written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fit-writer-samples DIR\n");
        return 2;
    }
    // The samples mix underscore and hyphen key spellings, positive and negative UTC offsets,
    // fractional and hour-only durations, and entries with or without distance and heart rate.
    const char* summaries[] = {
        R"({"start_time":"2026-12-10T07:00:00","start_time_utc_offset":60,"duration":"PT1H2M3S","sport":"RUNNING",
            "detailed_sport_info":"RUNNING","distance":10234.5,"calories":712,"heart_rate":{"average":151,"maximum":178}})",
        R"({"start-time":"2026-03-01T18:30:00","start-time-utc-offset":-300,"duration":"PT45M30.5S","sport":"RUNNING",
            "detailed-sport-info":"TREADMILL_RUNNING","calories":300})",
        R"({"start_time":"2026-06-15T19:05:00","start_time_utc_offset":120,"duration":"PT1H","sport":"STRENGTH_TRAINING"})",
        R"({"start_time":"2026-07-04T05:45:00","start_time_utc_offset":330,"duration":"PT2H0M0S","sport":"SWIMMING",
            "detailed_sport_info":"POOL_SWIMMING","distance":2000,"heart_rate":{"maximum":140}})",
    };
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    int n = 0;
    for (const char* json : summaries) {
        const auto summary = brenvik::ReadExerciseSummary(json);
        const auto activity = summary ? brenvik::ActivityOf(*summary) : std::nullopt;
        const auto bytes = activity ? brenvik::EncodeFitActivity(*activity) : std::nullopt;
        if (!bytes) {
            // n is incremented only after a successful write, so n + 1 is the 1-based position of
            // the failing summary, matching its would-be file name.
            std::fprintf(stderr, "summary %d was not built\n", n + 1);
            return 1;
        }
        // Files are named summary_1.fit to summary_4.fit. Binary mode keeps the encoded bytes
        // unchanged, and files written before a failing summary are left in place.
        std::ofstream(dir / ("summary_" + std::to_string(++n) + ".fit"), std::ios::binary) << *bytes;
    }
    return 0;
}
