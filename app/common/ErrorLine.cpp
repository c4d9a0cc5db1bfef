/*
 * Brings a sentence into the form of an error line: line ends and spaces at its end go, a
 * capitalised first word is lowered, a missing stop is added and the command's name is put in
 * front.
 */
#include <app/common/ErrorLine.h>

#include <cctype>
#include <cstdio>

namespace app {

std::string ErrorLine(std::string_view command, std::string_view sentence) {
  std::string text(sentence);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  const auto upper = [&](std::size_t i) {
    // The cast is needed because isupper is undefined for negative values, which bytes beyond
    // ASCII have where char is signed.
    return i < text.size() && std::isupper(static_cast<unsigned char>(text[i]));
  };
  const auto lower = [&](std::size_t i) {
    return i < text.size() && std::islower(static_cast<unsigned char>(text[i]));
  };
  if (upper(0) && lower(1)) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  if (!text.empty() && text.back() != '.' && text.back() != '?' && text.back() != '!') text += '.';
  std::string line(command);
  line += ": ";
  line += text;
  line += '\n';
  return line;
}

void PrintError(std::string_view command, std::string_view sentence) {
  const std::string line = ErrorLine(command, sentence);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace app
