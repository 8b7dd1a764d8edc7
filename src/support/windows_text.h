// UTF-8 to and from the UTF-16 of the Windows API. Windows only.
#pragma once

#include <string>
#include <string_view>

namespace q3al {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

}  // namespace q3al
