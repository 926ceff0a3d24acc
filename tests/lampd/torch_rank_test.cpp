// The torch a plain driver takes, from the LEDs' names alone: the ranking
// function itself, on the names phones' and laptops' kernels give.
#include "torch_rank.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lumivarden::lampd::BestTorch;

TEST(TorchRank, TheBestTorchIsTorchThenPlainThenWhiteThenLowerThenByName) {
    const struct {
        std::vector<std::string> names;
        std::string best;  // empty: none is a torch
    } cases[] = {
        {{"white:flash", "green:status", "input3::capslock"}, "white:flash"},  // PinePhone
        {{"white:flash", "white:torch"}, "white:torch"},                       // Librem 5
        {{"lm3560:flash", "lm3560:torch"}, "lm3560:torch"},
        {{"yellow:flash", "white:flash"}, "white:flash"},       // OnePlus 6, Fairphone 4
        {{"white:flash-1", "white:flash-0"}, "white:flash-0"},  // Pixel 3
        {{"white:flash-10", "white:flash-9"}, "white:flash-9"},
        {{"white:flash-0", "yellow:flash"}, "yellow:flash"},
        {{"white:torch-3", "red:torch"}, "red:torch"},
        {{"white:flash_1", "white:flash"}, "white:flash"},  // the kernel's rename of a clash
        {{"blue:flash", "amber:flash"}, "amber:flash"},
        {{"white:flash-2", "flash"}, "flash"},
        {{"white:flash", "platform:white:torch"}, "platform:white:torch"},
        {{"white:flash-12345678901"}, ""},  // past the kernel's enumerator
        {{"white:flash-", "white:torch-x", "white:torchlight"}, ""},
        {{"white:flash_1", "white:flashlight", "torch-x", "mmc0::"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.names));
        EXPECT_EQ(BestTorch(c.names), c.best);
    }
}

}  // namespace
