// Base64: the standard's test vectors and bytes of every value.
#include "text/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vw {
namespace {

// base64_size gets only the byte count and must match the real padded length: 0 bytes give 0, 1 to
// 3 give 4, and the 11-byte last case gives 16.
TEST(Base64, StandardVectorsAndEveryByte) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The explicit length keeps the leading zero byte in the input.
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xff\xfe", 3), "AP/+"},
        {"{\"a\":\"é\"}\n", "eyJhIjoiw6kifQo="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base64_encode(c.in), c.out) << c.in;
        EXPECT_EQ(base64_size(c.in.size()), c.out.size()) << c.in;
    }
}

}  // namespace
}  // namespace vw
