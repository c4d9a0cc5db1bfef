// The room descriptor answer: its records, the masked text for the log and
// the package folders its ids name.

#include <fuzz/FuzzSupport.h>

#include <runtime/bootstrap/PackageFolders.h>
#include <runtime/bootstrap/RoomRecords.h>

#include <platform/json/Json.h>

namespace {

// Builds the folder of one package and aborts if it falls outside the room's own folder. A missing
// id or date becomes "", and a pair that IsUsableVersion refuses is skipped before any path is
// made.
template <class Record>
void Plan(const std::optional<Record>& record, const std::string& room, const char* kind) {
  if (!record) return;
  const std::string id = record->id.value_or(""), date = record->updateDate.value_or("");
  if (!runtime::IsUsableVersion(id, date)) return;
  const std::string folder = runtime::VersionFolder(runtime::KindFolder("/device", room, kind), id, date);
  if (!platform::fs::IsInside("/device/StreamingAssets/" + room, folder)) std::abort();
  (void)runtime::DownloadSource("http://res", record->packageId.value_or(""));
}

}  // namespace

// Masks the raw text before parsing, so input that ParseServer refuses still exercises the
// masking. The room's three package records then go through Plan.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::Text(data, size);
  const std::string masked = platform::json::MaskSecrets(text, {"token", "tokenKey"});
  std::string error;
  auto server = runtime::ParseServer(text, &error);
  if (!server) return 0;
  const runtime::SeverA& room = server->data.studioEntranceVOS;
  const std::string id = room.id.value_or("");
  // The id becomes a part of the root that Plan checks against, so it has to be a plain path part
  // first.
  if (!runtime::IsPlainPathPart(id)) return 0;
  Plan(room.backgroundVO, id, runtime::kSceneKindFolder);
  Plan(room.hostVO, id, runtime::kHostKindFolder);
  Plan(room.actionEffectVO, id, runtime::kActionKindFolder);
  return 0;
}
