#pragma once
// Process-wide strings that outlive scene switches.

#include <string>

namespace runtime {

struct Global {
  std::string user_name;  // launch userName
  std::string title_bg;   // subtitle background package of the room
  std::string HttpUrl;    // base URL of the resource packages
  std::string studio_id;  // room entry id in the room descriptor; suffix of the per-room pref keys
};

}  // namespace runtime
