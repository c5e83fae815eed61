// Session-record time stamps.
#include "text/parse_time.hpp"

#include <gtest/gtest.h>

namespace vw {
namespace {

struct Case {
    const char* in;
    double seconds;
};

TEST(ParseTime, AcceptedForms) {
    const Case cases[] = {
        {"2025-03-01T10:00:00Z", 1740823200},
        {"2025-03-01T10:00:00", 1740823200},
        {"2025-03-01T12:00:00+02:00", 1740823200},
        {"2025-03-01T12:00:00+0200", 1740823200},
        {"2025-03-01T08:30:00-01:30", 1740823200},
        {"2025-03-01T12:00:00+02:00:59", 1740823200},  // digits beyond four are ignored
        {"2025-03-01T12:00:00+0x2y0z0", 1740823200},   // only the digits of the offset count
        {"1970-01-01T00:00:00Z", 0},
        {"1969-12-31T23:59:59Z", -1},
        {"2000-02-29T00:00:00Z", 951782400},
        {"2024-02-29T00:00:00Z", 1709164800},
        {"1900-03-01T00:00:00Z", -2203891200},
        {"0000-01-01T00:00:00Z", -62167219200},
        {"9999-12-31T23:59:59Z", 253402300799},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_time(c.in), c.seconds) << c.in;
}

TEST(ParseTime, FieldsAreNotRangeChecked) {
    const Case cases[] = {
        {"2025-13-01T00:00:00Z", 1767225600},  // month 13 is January of the next year
        {"2025-00-01T00:00:00Z", 1733011200},  // month 0 is December of the year before
        {"2025--1-01T00:00:00Z", 1730419200},  // month -1 is November of the year before
        {"2025-02-30T00:00:00Z", 1740873600},  // 30 February is 2 March
        {"2025-03-00T00:00:00Z", 1740700800},  // day 0 is the last of February
        {"2025-03-01T10:00:60Z", 1740823260},  // second 60 is the next minute
        {"2025-03-01T99:00:00Z", 1740787200 + 99 * 3600},
        {"2025-03-01T+9:00:00Z", 1740787200 + 9 * 3600},
        {"2025-03-01T-1:00:00Z", 1740787200 - 3600},
        {"+025-03-01T00:00:00Z", -61373116800},  // year 25
        {"2025-03-01T00:00:00+99:99", 1740787200 - (99 * 3600 + 99 * 60)},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_time(c.in), c.seconds) << c.in;
}

TEST(ParseTime, RejectedFormsGiveZero) {
    const char* cases[] = {
        "",
        "2025-03-01",
        "2025-03-01T10:00:0",                                                    // too short
        "2025/03/01T10:00:00Z",                                                  // wrong separators
        "2025-03-01t10:00:00Z",                                                  // lower-case t
        "2025-03-01 10:00:00Z",                                                  // space for T
        " 2025-03-01T10:00:00",                                                  // leading space shifts every field
        "2025-0a-01T10:00:00Z",                                                  // a field that is not a number
        "2025-03-01T10:00:+ Z",                                                  // a sign without digits
        "2025-03-01T10:00:00.5Z",                                                // fraction of a second
        "2025-03-01T10:00:00ZZ",                                                 // text after Z
        "2025-03-01T10:00:00z",                                                  // lower-case z
        "2025-03-01T10:00:00+02",                                                // offset of two digits only
        "2025-03-01T10:00:00+02:0",                                              // three digits
        "2025-03-01T10:00:00+",                                                  // sign alone
        "2025-03-01T10:00:00 +02:00",                                            // space before the offset
        "2025-03-01T10:00:00+\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x90",  // fullwidth digits
        "++25-03-01T10:00:00Z",
    };
    for (const char* c : cases) EXPECT_EQ(parse_time(c), 0.0) << c;
}

}  // namespace
}  // namespace vw
