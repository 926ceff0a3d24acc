/*
 * Picks a torch by name alone. RankAsTorch splits a name at its last colons into a rank, and
 * BestTorch keeps the lowest, comparing fields in the order TorchRank declares them: "red:flash"
 * beats "white:flash-1", since being numbered counts before colour.
 */
#include "torch_rank.h"

namespace lumivarden::lampd {

std::optional<TorchRank> RankAsTorch(const std::string& name) {
    const std::size_t colon = name.rfind(':');
    const std::string function = colon == std::string::npos ? name : name.substr(colon + 1);
    TorchRank rank{};
    if (function.rfind("torch", 0) == 0) {
        rank.flash = false;
    } else if (function.rfind("flash", 0) == 0) {
        rank.flash = true;
    } else {
        return std::nullopt;
    }
    constexpr std::size_t rest = 5;  // after "torch" or "flash"
    if (rest != function.size()) {   // "-" and a number, the kernel's enumerator
        // "flash-2" passes with number 2; "flash-" and "flashlight" do not. The limit of 10 counts
        // the dash, leaving nine digits at most, so stoul below cannot overflow.
        if (function[rest] != '-' || rest + 1 == function.size() ||
            function.find_first_not_of("0123456789", rest + 1) != std::string::npos ||
            function.size() - rest > 10) {
            return std::nullopt;
        }
        rank.numbered = true;
        rank.number = std::stoul(function.substr(rest + 1));
    }
    // The colour, the field before the function: "white:flash", "dev:white:flash".
    std::string colour;
    if (colon != std::string::npos && colon > 0) {
        const std::size_t before = name.rfind(':', colon - 1);
        const std::size_t start = before == std::string::npos ? 0 : before + 1;
        colour = name.substr(start, colon - start);
    }
    // A name with no colour field, such as plain "torch", counts as coloured and ranks after
    // "white:torch".
    rank.coloured = colour != "white";
    return rank;
}

std::string BestTorch(const std::vector<std::string>& names) {
    std::string best;
    std::optional<TorchRank> bestRank;
    for (const std::string& name : names) {
        const std::optional<TorchRank> rank = RankAsTorch(name);
        // Equal ranks fall back to the name, so the order of the list does not matter.
        if (rank && (!bestRank || *rank < *bestRank || (*rank == *bestRank && name < best))) {
            best = name;
            bestRank = rank;
        }
    }
    return best;
}

}  // namespace lumivarden::lampd
