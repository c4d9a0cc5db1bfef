#pragma once
// The room descriptor, the answer of /core-lumo/api/developer/getRoom, field
// by field under its JSON key names. A key that is absent, null or of another
// type reads as nullopt, so the plan can tell it from an empty string.

#include <runtime/common/OptString.h>

#include <optional>
#include <string>
#include <string_view>

namespace runtime {

struct Server_Back {
  OptString id, img, type, realPackage, updateDate, resPackage, packageId;
};

struct Server_Host {
  OptString id, img, updateDate, resPackage, packageId;
};

struct Server_Action {
  OptString id, img, realPackage, updateDate, resPackage, packageId;
};

struct Server_Title {
  OptString id, img, realPackage, updateDate, resPackage;
};

struct Server_Sound {
  OptString id, type;
};

// The room entry.
struct SeverA {
  OptString id;
  OptString userName;
  OptInt appUserId, areaId, createId;
  OptString updateDate, resPackage, createDate, columnId, tokenKey, token, studioId;
  OptString stationLogo;
  OptString name;
  std::optional<Server_Action> actionEffectVO;
  std::optional<Server_Title> titleBackgroundVO;
  std::optional<Server_Back> backgroundVO;
  std::optional<Server_Host> hostVO;
  std::optional<Server_Sound> hostSoundVO;
};

struct Data {
  SeverA studioEntranceVOS;
};

struct Server {
  OptInt status;
  OptString message;
  OptString count;
  Data data;
};

// nullopt with a reason when the text does not parse or has no room entry
// (no "data" object, or no "studioEntranceVOS" object in it). The reason
// never quotes the text.
std::optional<Server> ParseServer(std::string_view text, std::string* error);

}  // namespace runtime
