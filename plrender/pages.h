// The extensions that mark a file as a page: its picture's name takes the place of one.
#pragma once

#include <array>
#include <string_view>

namespace plrender {

/// In lower case, matched in any case. completion/plrender offers files by the same list.
inline constexpr std::array<std::string_view, 3> page_extensions{".nap", ".npb", ".naplps"};

}  // namespace plrender
