// Another program holding one of our files for a moment (a scanner opens each new file right
// after its writer closes it): which failures are waited out, and for how long.
#include <gtest/gtest.h>

#include <optional>

#include "common/file_hold.h"

namespace brenvik {
namespace {

TEST(FileHold, WaitsGrowToAQuarterSecondWithinTheBudget) {
    const struct {
        int retry;
        uint32_t waited;
        std::optional<uint32_t> wait;
    } cases[] = {
        {1, 0, 25u},       {2, 25, 50u},      {9, 900, 225u},   {10, 1125, 250u},
        {11, 1375, 250u},  {16, 2625, 250u},  {17, 2875, std::nullopt},  // 3125 would pass the budget
        {1, 2976, std::nullopt}, {1, 2975, 25u}, {1, 4000, std::nullopt}, {0, 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(NextHoldWait(c.retry, c.waited), c.wait) << c.retry << " after " << c.waited;
}

TEST(FileHold, OnlyAHoldIsTriedAgainAndAHoldOfTwoSecondsIsWaitedOut) {
    const struct {
        const char* name;
        uint32_t code;
        int failures;  // tries that fail before one succeeds
        uint32_t result;
        int tries;
        uint32_t waited;
    } cases[] = {
        {"sharing violation once", 32, 1, 0, 2, 25},
        {"lock violation once", 33, 1, 0, 2, 25},
        {"access denied once", 5, 1, 0, 2, 25},
        {"sharing violation for 2 s", 32, 13, 0, 14, 2125},
        {"lock violation for good", 33, 1000, 33, 17, 2875},
        {"access denied for good", 5, 1000, 5, 17, 2875},
        {"file not found", 2, 1000, 2, 1, 0},
        {"disk full", 112, 1000, 112, 1, 0},
    };
    for (const auto& c : cases) {
        int tries = 0;
        uint32_t waited = 0;
        const uint32_t result = RetryHeld(
            [&]() -> uint32_t { return ++tries <= c.failures ? c.code : 0; }, [&](uint32_t ms) { waited += ms; });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(tries, c.tries) << c.name;
        EXPECT_EQ(waited, c.waited) << c.name;
    }
}

}  // namespace
}  // namespace brenvik
