#pragma once
// Fresh file names for downloads kept beside the packages.

#include <chrono>
#include <string>
#include <string_view>

namespace runtime {

// The part of `url` from its last "." on, trimmed of white space and lower
// case, dot included; empty when there is no dot, or when that part holds a
// path separator (it would place the file in another folder).
std::string UrlExtension(std::string_view url);

// Local time as "yyyyMMddHHmmssfff", then `twoDigits` (10 to 98), then the
// extension of `url`.
std::string MakeFileName(std::string_view url, std::chrono::system_clock::time_point now, int twoDigits);

}  // namespace runtime
