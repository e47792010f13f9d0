#pragma once
// A name as messages show it: in double quotes, with every byte that could
// break the message's one line (a newline, a carriage return, any control
// byte) and the quote and backslash themselves written as escapes, so the
// message stays one line and the name can still be read exactly.
#include <string>
#include <string_view>

namespace torvisk {

// "a b.bmp" -> "\"a b.bmp\""; "x\ny" -> "\"x\\ny\"".
std::string Quoted(std::string_view name);

}  // namespace torvisk
