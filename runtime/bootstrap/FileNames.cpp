/*
 * Builds names for downloaded files from the local time, a number and the extension found in the
 * URL.
 */
#include <runtime/bootstrap/FileNames.h>

#include <runtime/common/LocalTime.h>

#include <cctype>

namespace runtime {

std::string UrlExtension(std::string_view url) {
  auto dot = url.rfind('.');
  if (dot == std::string_view::npos) return {};
  // The last dot may belong to an earlier part of the URL: "a.b/file" gives ".b/file" here, which
  // the separator test below turns into an empty extension.
  std::string_view ext = url.substr(dot);
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!ext.empty() && blank(ext.front())) ext.remove_prefix(1);
  while (!ext.empty() && blank(ext.back())) ext.remove_suffix(1);
  if (ext.find_first_of("/\\") != std::string_view::npos) return {};
  std::string out;
  for (char c : ext) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string MakeFileName(std::string_view url, std::chrono::system_clock::time_point now, int twoDigits) {
  // Milliseconds and the number together make it unlikely, though not impossible, that two
  // downloads get the same name.
  return FormatLocalTime(now, "yyyyMMddHHmmssfff") + std::to_string(twoDigits) + UrlExtension(url);
}

}  // namespace runtime
