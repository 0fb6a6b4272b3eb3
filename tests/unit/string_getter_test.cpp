/*
 * Checks two plugin helpers: CopyToHostBuffer, which writes a NUL-terminated string into a host
 * buffer bounded by MaxLen, and AddBackslash, which gives a path its trailing backslash.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "plugin/plugin_state.h"
#include "common/file_ops.h"
#include "plugin/string_getter.h"

namespace brenvik {
namespace {

// MaxLen counts characters before the terminator: 5 writes "Polar" plus NUL, six bytes. 5 + 65536
// masks to 5, and 65536 masks to 0, which writes nothing.
TEST(CopyToHostBuffer, OnlyTheLowSixteenBitsOfMaxLenCount) {
    const struct {
        uint32_t max_len;
        const char* written;  // nullptr: the buffer stays untouched
    } cases[] = {
        {100, "PolarFlow Import"},
        {16, "PolarFlow Import"},
        {5, "Polar"},
        {5 + 65536, "Polar"},
        {1, "P"},
        {0, nullptr},
        {65536, nullptr},
    };
    for (const auto& c : cases) {
        char buf[128];
        // Every byte starts as '#', so any byte written, past the terminator included, shows.
        std::memset(buf, '#', sizeof buf);
        CopyToHostBuffer(buf, c.max_len, "PolarFlow Import");
        if (c.written == nullptr) {
            EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, '#')) << c.max_len;
            continue;
        }
        const size_t n = std::strlen(c.written);
        EXPECT_EQ(std::string(buf, n + 1), std::string(c.written, n + 1)) << c.max_len;
        EXPECT_EQ(buf[n + 1], '#') << "wrote past the terminator, MaxLen " << c.max_len;
    }
    CopyToHostBuffer(nullptr, 100, "PolarFlow Import");  // must not touch memory (ASan checks)

    char one[2] = {'#', '#'};
    CopyToHostBuffer(one, 100, "");
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(one[1], '#');
}

TEST(AddBackslashTest, AppendsOnlyWhenMissing) {
    const struct {
        std::u16string in, out;
    } cases[] = {
        {u"", u""}, {u"C:", u"C:\\"}, {u"C:\\", u"C:\\"}, {u"C:\\Temp\\Sync", u"C:\\Temp\\Sync\\"}, {u"a/", u"a/\\"},
    };
    // Only a trailing backslash counts: "a/" still gets one, and an empty path stays empty.
    for (const auto& c : cases) EXPECT_EQ(AddBackslash(c.in), c.out);
}

}  // namespace
}  // namespace brenvik
