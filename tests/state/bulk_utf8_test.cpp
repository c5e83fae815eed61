// The bulk validator gives the same answer as the scalar one, on hand-picked and random bytes.
#include "state/bulk_utf8.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "text/utf8.hpp"

namespace vw {
namespace {

TEST(BulkUtf8, AgreesWithTheScalarValidator) {
    const std::string cases[] = {
        "",
        "plain ascii",
        std::string("nul\0inside", 10),
        "\xC2\x80\xDF\xBF",
        "\xF4\x8F\xBF\xBF",
        "\xF4\x90\x80\x80" /* beyond U+10FFFF */,
        "\xED\xA0\x80" /* surrogate */,
        "\xC0\xAF" /* overlong */,
        "\xE0\x80\xAF",
        "\xE2\x82" /* cut short */,
        "\x80",
        "\xFF",
        std::string(100, 'a') + "\xE2\x82\xAC",
        std::string(100, 'a') + "\xE2\x82",
    };
    for (const std::string& s : cases) EXPECT_EQ(is_bulk_utf8(s), is_valid_utf8(s)) << testing::PrintToString(s);

    // Mostly ASCII with multi-byte sequences and stray bytes, at every length around the vector widths.
    std::mt19937 rng(7);
    const std::string pieces[] = {"a", "b", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x99\x82", "\x80", "\xED\xBF\xBF"};
    for (int round = 0; round < 2000; ++round) {
        std::string s;
        const int n = static_cast<int>(rng() % 90);
        for (int i = 0; i < n; ++i) s += pieces[rng() % 100 < 90 ? rng() % 5 : 5 + rng() % 2];
        ASSERT_EQ(is_bulk_utf8(s), is_valid_utf8(s)) << testing::PrintToString(s);
    }
}

}  // namespace
}  // namespace vw
