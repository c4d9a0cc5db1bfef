#pragma once
// The one shape of a command's error line on standard error:
// "vstudio demo: the rooms file 'x' cannot be read.\n". The sentence starts
// in lower case after the command's name (a leading capitalised word is
// lowered; names such as "EGL" or "--fps" stay) and ends with a stop.

#include <string>
#include <string_view>

namespace app {

[[nodiscard]] std::string ErrorLine(std::string_view command, std::string_view sentence);

// Writes ErrorLine(command, sentence) to standard error in one call.
void PrintError(std::string_view command, std::string_view sentence);

}  // namespace app
