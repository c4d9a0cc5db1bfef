#include <runtime/bootstrap/RoomRecords.h>

#include <runtime/bootstrap/QuietJson.h>

#include <platform/json/Json.h>

namespace runtime {

namespace {

using nlohmann::json;
namespace pj = platform::json;

OptString Str(const json& o, std::string_view key) {
  auto f = pj::GetString(o, key);
  return f.Present() ? OptString(f.value) : std::nullopt;
}

OptInt Int(const json& o, std::string_view key) {
  auto f = pj::GetInt(o, key);
  return f.Present() ? OptInt(f.value) : std::nullopt;
}

const json* Obj(const json& o, std::string_view key) {
  auto f = pj::GetObject(o, key);
  return f.Present() ? f.value : nullptr;
}

template <class Record, class Fill>
std::optional<Record> ReadRecord(const json& o, std::string_view key, Fill fill) {
  const json* j = Obj(o, key);
  if (!j) return std::nullopt;
  Record r;
  fill(*j, r);
  return r;
}

}  // namespace

std::optional<Server> ParseServer(std::string_view text, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<Server> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  std::string reason;
  auto root = ParseQuietly(text, &reason);
  if (!root) return fail("the room descriptor does not parse: " + reason);
  if (!root->is_object()) return fail("the room descriptor is not a JSON object");
  const json* data = Obj(*root, "data");
  if (!data) return fail("the room descriptor has no \"data\" object");
  const json* entry = Obj(*data, "studioEntranceVOS");
  if (!entry) return fail("the room descriptor has no \"data.studioEntranceVOS\" object");

  Server s;
  s.status = Int(*root, "status");
  s.message = Str(*root, "message");
  s.count = Str(*root, "count");
  SeverA& a = s.data.studioEntranceVOS;
  const json& e = *entry;
  a.id = Str(e, "id");
  a.userName = Str(e, "userName");
  a.appUserId = Int(e, "appUserId");
  a.areaId = Int(e, "areaId");
  a.createId = Int(e, "createId");
  a.updateDate = Str(e, "updateDate");
  a.resPackage = Str(e, "resPackage");
  a.createDate = Str(e, "createDate");
  a.columnId = Str(e, "columnId");
  a.tokenKey = Str(e, "tokenKey");
  a.token = Str(e, "token");
  a.studioId = Str(e, "studioId");
  a.stationLogo = Str(e, "stationLogo");
  a.name = Str(e, "name");
  a.actionEffectVO = ReadRecord<Server_Action>(e, "actionEffectVO", [](const json& j, Server_Action& r) {
    r.id = Str(j, "id");
    r.img = Str(j, "img");
    r.realPackage = Str(j, "realPackage");
    r.updateDate = Str(j, "updateDate");
    r.resPackage = Str(j, "resPackage");
    r.packageId = Str(j, "packageId");
  });
  a.titleBackgroundVO = ReadRecord<Server_Title>(e, "titleBackgroundVO", [](const json& j, Server_Title& r) {
    r.id = Str(j, "id");
    r.img = Str(j, "img");
    r.realPackage = Str(j, "realPackage");
    r.updateDate = Str(j, "updateDate");
    r.resPackage = Str(j, "resPackage");
  });
  a.backgroundVO = ReadRecord<Server_Back>(e, "backgroundVO", [](const json& j, Server_Back& r) {
    r.id = Str(j, "id");
    r.img = Str(j, "img");
    r.type = Str(j, "type");
    r.realPackage = Str(j, "realPackage");
    r.updateDate = Str(j, "updateDate");
    r.resPackage = Str(j, "resPackage");
    r.packageId = Str(j, "packageId");
  });
  a.hostVO = ReadRecord<Server_Host>(e, "hostVO", [](const json& j, Server_Host& r) {
    r.id = Str(j, "id");
    r.img = Str(j, "img");
    r.updateDate = Str(j, "updateDate");
    r.resPackage = Str(j, "resPackage");
    r.packageId = Str(j, "packageId");
  });
  a.hostSoundVO = ReadRecord<Server_Sound>(e, "hostSoundVO", [](const json& j, Server_Sound& r) {
    r.id = Str(j, "id");
    r.type = Str(j, "type");
  });
  return s;
}

}  // namespace runtime
