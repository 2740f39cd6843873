/*
 * Looks up a colour constant by its stored name in a small fixed table.
 */
#include "Graphics.h"

#include <array>
#include <utility>

namespace vcl {

std::optional<TColor> IdentToColor(std::string_view name)
{
    static constexpr std::array<std::pair<std::string_view, TColor>, 12> names{{
        {"clBlack", clBlack}, {"clRed", clRed}, {"clGreen", clGreen}, {"clBlue", clBlue},
        {"clGray", clGray}, {"clSilver", clSilver}, {"clWhite", clWhite},
        {"clBtnFace", clBtnFace}, {"clWindow", clWindow}, {"clWindowText", clWindowText},
        {"clNone", clNone}, {"clDefault", clDefault},
    }};
    // The match is exact and case-sensitive: "clRed" gives 0x0000FF, while "clred" falls through
    // to nullopt.
    for (const auto& [n, c] : names)
        if (n == name)
            return c;
    return std::nullopt;
}

} // namespace vcl
