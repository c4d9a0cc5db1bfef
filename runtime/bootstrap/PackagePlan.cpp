/*
 * Walks a fixed table of the three packages and appends the steps for each to one list. Each
 * record is reduced to a common shape and its names and folders are checked; then the folders on
 * the device and the running downloads decide whether the package is kept, left alone or fetched.
 * An unusable name or folder ends the list with a Stop, and the steps gathered for earlier
 * packages stay in front of it.
 */
#include <runtime/bootstrap/PackagePlan.h>

#include <runtime/bootstrap/PackageFolders.h>
#include <runtime/bootstrap/PackageUnpacker.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/common/Present.h>

#include <platform/fs/FileSystem.h>

#include <algorithm>

namespace runtime {

namespace {

// One package of the room: which record, folder and texts it uses.
struct PackageTexts {
  PackageKind kind;
  const char* kindFolder;
  const char* missingLog;     // nullptr: none
  const char* missingNotice;  // nullptr: a missing package is no failure
  const char* folderLog;      // followed by the version folder; nullptr: none
  const char* presentLog;
  const char* afterDeleteLog;
  bool afterDeleteNamesFolder;
  const char* startLog;
};

// The row order is the order of the plan. A null text drops its step, so a missing action effect
// is only logged, while a missing studio scene only raises the notice.
constexpr PackageTexts kPackages[] = {
    {PackageKind::Studio, kSceneKindFolder, nullptr, "场景模型文件不存在", nullptr, "场景文件夹已经存在",
     "场景文件夹路径", true, "开始下载场景模型"},
    {PackageKind::Host, kHostKindFolder, "人物模型不存在", "人物模型文件不存在", "人物文件夹路径",
     "人物模型文件夹已经存在", "开始下载主持人模型", false, "开始下载主持人模型"},
    {PackageKind::Action, kActionKindFolder, "动效不存在", nullptr, "动效文件夹路径", "动效文件夹已经存在",
     "开始下载动效", false, "开始下载动效"},
};

struct PackageRecord {
  OptString id, updateDate, resPackage, packageId;
};

template <class R>
std::optional<PackageRecord> ToPackage(const std::optional<R>& r) {
  if (!r) return std::nullopt;
  // Copying the same four fields out of each record type lets the plan treat all kinds alike.
  return PackageRecord{r->id, r->updateDate, r->resPackage, r->packageId};
}

std::optional<PackageRecord> RecordOf(const SeverA& a, PackageKind kind) {
  switch (kind) {
    case PackageKind::Studio: return ToPackage(a.backgroundVO);
    case PackageKind::Host: return ToPackage(a.hostVO);
    case PackageKind::Action: return ToPackage(a.actionEffectVO);
  }
  return std::nullopt;
}

std::string PrefKeyOf(PackageKind kind, const std::string& studioId) {
  switch (kind) {
    case PackageKind::Studio: return StudioUrlKey(studioId);
    case PackageKind::Host: return HostUrlKey(studioId);
    case PackageKind::Action: return ActionUrlKey(studioId);
  }
  return {};
}

// Whether the kind folder holds anything but what an earlier attempt at this
// version left (a partial download, a staging folder).
bool HoldsOtherThan(const FolderView& folders, const std::string& kindFolder, const std::string& versionFolder) {
  // The version folder is the kind folder with the name appended, so cutting off the prefix leaves
  // the name: ".../Scene/" and ".../Scene/12a" give "12a".
  const std::string name = versionFolder.substr(kindFolder.size());
  const auto names = folders.Names(kindFolder);
  // A folder that cannot be listed counts as holding something else, so the plan deletes it rather
  // than leave an unknown old version there.
  if (!names) return true;
  return std::any_of(names->begin(), names->end(), [&](const std::string& child) {
    // These leftovers alone must not trigger the delete, or the partial download would be lost
    // instead of continued. Beside any other entry they go with the whole kind folder.
    return child != name + kDownloadSuffix && child != name + kUnpackingSuffix;
  });
}

}  // namespace

std::vector<PackageAction> PlanPackages(const SeverA& room, const PackagePlace& place, const FolderView& folders,
                                        const std::set<std::string>& downloading) {
  std::vector<PackageAction> actions;
  auto log = [&](std::string text) { actions.push_back(plan::Log{std::move(text)}); };
  for (const PackageTexts& p : kPackages) {
    auto record = RecordOf(room, p.kind);
    // A package without a resPackage is passed over and does not end the plan; the later ones are
    // still looked at.
    if (!record || !IsPresent(record->resPackage)) {
      if (p.missingLog) log(p.missingLog);
      if (p.missingNotice) actions.push_back(plan::Missing{p.missingNotice});
      continue;
    }
    // Either value may be absent as long as the other is not: id "12" without a date gives the
    // version name "12".
    const std::string id = record->id.value_or("");
    const std::string date = record->updateDate.value_or("");
    // The ids come from the backend: a "../" in them must not reach folders
    // that the plan deletes or counts as installed.
    if (!IsUsableVersion(id, date)) {
      actions.push_back(plan::Stop{std::string(kPlanFailed) + "the package id '" + id + "' and update date '" + date +
                                   "' do not name a version folder (both empty, or holding \"/\", \"\\\", \"..\" or "
                                   "NUL); the room's packages are not installed."});
      return actions;
    }
    const std::string roomFolder = RoomFolder(place.path, place.studioId);
    const std::string kind = KindFolder(place.path, place.studioId, p.kindFolder);
    const std::string version = VersionFolder(kind, id, date);
    // The last test turns the second one round: two folders that contain each other are the same
    // one, and an existing kind folder would then pass for an installed version.
    if (!platform::fs::IsInside(roomFolder, kind) || !platform::fs::IsInside(kind, version) ||
        platform::fs::IsInside(version, kind)) {
      actions.push_back(plan::Stop{std::string(kPlanFailed) + "the package folder '" + version + "' lies outside '" +
                                   roomFolder + "'; the room's packages are not installed."});
      return actions;
    }
    // Comes before the checks for presence and running downloads, so the folder is announced even
    // when nothing has to be fetched.
    actions.push_back(plan::UseFolder{p.kind, version});
    if (p.folderLog) log(p.folderLog + version);

    // Existence alone counts as installed. That holds because the unpacker fills a staging folder
    // and gives it this name only when it is complete.
    if (folders.IsFolder(version)) {
      log(p.presentLog);
      continue;
    }
    if (downloading.count(version) > 0) {
      log("The package '" + version + "' is already being downloaded; it is not started again.");
      continue;
    }
    const bool kindBusy = std::any_of(downloading.begin(), downloading.end(),
                                      [&](const std::string& d) { return platform::fs::IsInside(kind, d); });
    if (kindBusy) {
      // Another version of this kind is still coming in (the descriptor
      // changed between two launches); its folder must not go under it.
      actions.push_back(plan::LogError{"The package '" + version +
                                       "' was not downloaded: another version of its kind is still being " +
                                       "downloaded into '" + kind + "'."});
      continue;
    }
    if (folders.IsFolder(kind) && HoldsOtherThan(folders, kind, version)) {
      // The delete must stand before the download in the list, since the archive is stored inside
      // this folder and would be removed with it.
      actions.push_back(plan::DeleteFolder{kind});
      log("删除路径：" + kind);
      log(p.afterDeleteNamesFolder ? p.afterDeleteLog + version : std::string(p.afterDeleteLog));
    } else {
      log(p.startLog);
    }
    // A package named by a URL goes by its last part.
    const std::string& res = *record->resPackage;
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so "bg" stays "bg"; "x/bg"
    // gives "bg". After a trailing slash, as in "x/", nothing is left to take, and the text is
    // kept whole.
    const std::string name = res.find_last_of('/') + 1 < res.size() ? res.substr(res.find_last_of('/') + 1) : res;
    actions.push_back(plan::Download{version, DownloadSource(place.httpUrl, record->packageId.value_or("")), name});
    // The download step only starts the routine, so this preference can name a folder that does
    // not exist yet. A download that fails to start ends the plan before this step.
    actions.push_back(plan::StorePreference{PrefKeyOf(p.kind, place.studioId), version});
  }
  return actions;
}

}  // namespace runtime
