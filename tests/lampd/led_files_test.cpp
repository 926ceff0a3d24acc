// The numbers an LED's files hold, read strictly: what the kernel writes is
// taken, anything else is no number.
#include "led_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using lumivarden::lampd::ParseLedNumber;

// The long negative case is there because strtoull would wrap it to 1, a plausible number, rather
// than fail.
TEST(LedFiles, ANumberIsDigitsWithAtMostOneNewlineWithin32Bits) {
    const struct {
        // Carries its own length, so the case cut to 4 characters keeps its NUL: 2, NUL, 5, 5.
        std::string text;
        // Kept apart from zero: "0" is the number 0, an empty text is none.
        std::optional<unsigned> number;
    } cases[] = {
        {"255\n", 255u},
        {"0", 0u},
        {"000000000000000000000000000000000000000255\n", 255u},
        {"4294967295\n", 4294967295u},
        {"4294967296\n", std::nullopt},
        {"-18446744073709551615\n", std::nullopt},
        {"-1", std::nullopt},
        {"+5", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"5\n\n", std::nullopt},
        {"\n", std::nullopt},
        {"", std::nullopt},
        {std::string("2\0"
                     "55\n",
                     4),
         std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases) {
        // Escapes newlines and the NUL, so a failure shows which text it was.
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(ParseLedNumber(c.text), c.number);
    }
}

}  // namespace
