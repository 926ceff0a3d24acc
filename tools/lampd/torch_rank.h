// Which LED is the torch a phone or laptop has, from the LEDs' names alone: the
// one the driver takes when no LED is named.
#ifndef LUMIVARDEN_LAMPD_TORCH_RANK_H
#define LUMIVARDEN_LAMPD_TORCH_RANK_H

#include <compare>
#include <optional>
#include <string>
#include <vector>

namespace lumivarden::lampd {

// Where a name stands among torches, lower first.
struct TorchRank {
    bool flash;     // torch before flash
    bool numbered;  // a plain name before a numbered one
    bool coloured;  // white before other colours
    unsigned long number;

    auto operator<=>(const TorchRank&) const = default;
};

// A name whose function (its last ':' field, or the whole name) is "torch" or
// "flash", optionally with "-N" (the kernel's enumerator); nothing for any
// other. The colour is the field before the function. "white:flash_1", the
// kernel's rename of a clashing name, is none.
std::optional<TorchRank> RankAsTorch(const std::string& name);

// The best ranked of the names, the lower name first among equals; empty when
// none is a torch.
std::string BestTorch(const std::vector<std::string>& names);

}  // namespace lumivarden::lampd

#endif
