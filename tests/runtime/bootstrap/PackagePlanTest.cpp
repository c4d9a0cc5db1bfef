/*
 * Checks the list of steps that PlanPackages returns for a room, without touching a disk or a
 * network. Each table row gives the room's package entries as JSON, a pretended set of folders and
 * files, and the downloads already running. The test parses the JSON, plans against FakeFolders
 * and turns each returned action into a short line with Describe. The lines are compared as one
 * list, so their order counts as much as their content.
 */
#include <runtime/bootstrap/PackagePlan.h>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace runtime;

// This has to agree with the root "/d" and the room id "9" that the test passes to PlanPackages.
// With another value the fake would find none of the paths it is asked for, and Short would strip
// nothing.
constexpr char kRoom[] = "/d/StreamingAssets/9/";

// Folders and files below the room folder, named relative to it ("Scene/1a"
// a folder, "Scene/1a.download" a file); listing an unreadable one fails.
class FakeFolders final : public FolderView {
 public:
  // Folders go in before files, so a path given in both lists ends up as a file. Parents are not
  // added by themselves: a row with "Scene/1a" has to list "Scene" too if that should count as a
  // folder.
  FakeFolders(std::vector<std::string> folders, std::vector<std::string> files, std::vector<std::string> unreadable) {
    for (auto& f : folders) entries_[kRoom + f] = true;
    for (auto& f : files) entries_[kRoom + f] = false;
    for (auto& f : unreadable) unreadable_.insert(kRoom + f);
  }
  // False for a file as well as for a path that is not there, which lets a row put a file where
  // the version folder belongs.
  bool IsFolder(const std::string& path) const override {
    auto it = entries_.find(Trim(path));
    return it != entries_.end() && it->second;
  }
  // Gives the names directly inside the folder, in the map's sorted order. A folder that is not
  // there gives an empty list; only one marked unreadable gives nullopt, so the two cases stay
  // apart.
  std::optional<std::vector<std::string>> Names(const std::string& folder) const override {
    // The slash put back after trimming keeps "Scene" from matching a sibling such as "Scene2".
    const std::string parent = Trim(folder) + "/";
    if (unreadable_.count(Trim(folder))) return std::nullopt;
    std::vector<std::string> names;
    // A direct child starts with the parent path and has no further slash after it. Listing
    // "Scene" turns the entry "Scene/1a" into "1a", while "Scene/1a/x" would be left out.
    for (const auto& [path, isFolder] : entries_)
      if (path.rfind(parent, 0) == 0 && path.find('/', parent.size()) == std::string::npos)
        names.push_back(path.substr(parent.size()));
    return names;
  }

 private:
  // Entries are stored without a trailing slash, but a folder may be asked for as "Scene/". A lone
  // "/" stays as it is.
  static std::string Trim(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  }
  // The value is true for a folder and false for a file.
  std::map<std::string, bool> entries_;
  // Kept apart from entries_, so that a folder can exist and still refuse to be listed; IsFolder
  // does not look here.
  std::set<std::string> unreadable_;
};

// Paths below the room folder are shown relative to it.
std::string Short(std::string text) {
  // The array's size includes the closing NUL, hence the 1 taken off. Each round removes one
  // occurrence, so a message that names two paths loses the prefix from both.
  for (auto at = text.find(kRoom); at != std::string::npos; at = text.find(kRoom)) text.erase(at, sizeof(kRoom) - 1);
  return text;
}

// Words an action as a verb and its values, with paths shortened. std::visit needs an overload for
// each kind of action and does not compile without one, so a new kind has to be given its wording
// here.
std::string Describe(const PackageAction& action) {
  struct {
    std::string operator()(const plan::Log& a) { return "log " + Short(a.text); }
    std::string operator()(const plan::LogError& a) { return "error " + Short(a.text); }
    std::string operator()(const plan::Stop& a) { return "stop " + Short(a.error); }
    std::string operator()(const plan::Missing& a) { return "missing " + a.notice; }
    std::string operator()(const plan::UseFolder& a) {
      // Indexed by the enumerator's value, so the order here must follow the order of the kinds in
      // the enum.
      const char* kinds[] = {"studio", "host", "action"};
      return std::string("use ") + kinds[static_cast<int>(a.kind)] + " " + Short(a.folder);
    }
    std::string operator()(const plan::DeleteFolder& a) { return "delete " + Short(a.folder); }
    std::string operator()(const plan::Download& a) { return "download " + Short(a.folder) + " from " + a.source; }
    std::string operator()(const plan::StorePreference& a) { return "store " + a.key + " = " + Short(a.value); }
  } describe;
  return std::visit(describe, action);
}

// One row of the table: the state that the planner is given and the steps expected from it.
struct PlanCase {
  const char* label;
  const char* room;  // the keys of the room entry besides its id
  // The first three fill a FakeFolders. The running downloads go to the planner as a separate set,
  // because folders and files alone do not show that a download is still under way.
  std::vector<std::string> folders, files, unreadable, downloading;
  std::vector<std::string> steps;
  // GoogleTest finds this function through the argument's type and prints the label for a failed
  // row instead of the raw bytes of the struct.
  friend void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.label; }
};

// Each package's version is "1a": id "1", update date "a".
constexpr char kAll[] = R"("backgroundVO": {"id": "1", "updateDate": "a", "resPackage": "r", "packageId": "s/"},
                           "hostVO": {"id": "1", "updateDate": "a", "resPackage": "r", "packageId": "h/"},
                           "actionEffectVO": {"id": "1", "updateDate": "a", "resPackage": "r", "packageId": "a/"})";
// Only the studio's package, so rows that use it expect the host and the action effect to be
// reported as missing.
constexpr char kStudio[] = R"("backgroundVO": {"id": "1", "updateDate": "a", "resPackage": "r", "packageId": "s/"})";
// The packageId "s/" brings its own slash and goes between "unreal/" and "AssetBundles". The row
// without a packageId expects the same address with that part gone.
constexpr char kSource[] = "http://res/unreal/s/AssetBundles/Android/AssetBundles.zip";

// The first list is taken by value and extended as a copy, so rows can share one tail of steps
// without changing it.
std::vector<std::string> Then(std::vector<std::string> steps, const std::vector<std::string>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

class PackagePlanTable : public testing::TestWithParam<PlanCase> {};

TEST_P(PackagePlanTable, DecidesEachPackageFromTheRecordAndTheFolders) {
  const PlanCase& c = GetParam();
  std::string error;
  // The comma is added only when the row has further keys, because JSON allows none before a
  // closing brace. The three braces close the room entry, "data" and the outer object.
  auto server = ParseServer(
      std::string(R"({"data": {"studioEntranceVOS": {"id": "9")") + (*c.room ? ", " : "") + c.room + "}}}", &error);
  ASSERT_TRUE(server) << error;
  std::set<std::string> downloading;
  // The set holds full paths, as the folder view does, so the row's short names need the room
  // prefix.
  for (const auto& d : c.downloading) downloading.insert(kRoom + d);
  const FakeFolders folders(c.folders, c.files, c.unreadable);
  std::vector<std::string> steps;
  for (const auto& action :
       PlanPackages(server->data.studioEntranceVOS, {"/d", "9", "http://res"}, folders, downloading))
    steps.push_back(Describe(action));
  EXPECT_EQ(steps, c.steps);
}

// The host's missing-package log comes before its notice.
const std::vector<std::string> kHostAndActionMissing = {"log 人物模型不存在", "missing 人物模型文件不存在",
                                                        "log 动效不存在"};

// The rows settle when a kind's folder, such as "Scene/", is deleted before a download. With "1a"
// wanted, a leftover "0z" or a plain file named "1a" has the whole folder deleted, and so does a
// folder that cannot be listed. An empty folder, "1a.download" and "1a.unpacking" do not. Nothing
// is deleted once "1a" is there as a folder, even with "0z" beside it, or while a download into
// that kind's folder is running. A version that names no folder ends the plan at that package, but
// the steps before it stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackagePlanTable,
    testing::Values(
        PlanCase{"NoPackages", "", {}, {}, {}, {}, Then({"missing 场景模型文件不存在"}, kHostAndActionMissing)},
        PlanCase{"ResPackageNullWordEmptyOrNoString",
                 R"("backgroundVO": {"id": "1", "resPackage": "null"}, "hostVO": {"id": "1", "resPackage": ""},
                    "actionEffectVO": {"id": "1", "resPackage": 5})",
                 {},
                 {},
                 {},
                 {},
                 Then({"missing 场景模型文件不存在"}, kHostAndActionMissing)},
        PlanCase{
            "FreshDevice",
            kAll,
            {},
            {},
            {},
            {},
            {"use studio Scene/1a", "log 开始下载场景模型", "download Scene/1a from " + std::string(kSource),
             "store studio_url9 = Scene/1a", "use host Host/1a", "log 人物文件夹路径Host/1a", "log 开始下载主持人模型",
             "download Host/1a from http://res/unreal/h/AssetBundles/Android/AssetBundles.zip",
             "store host_url9 = Host/1a", "use action Action/1a", "log 动效文件夹路径Action/1a", "log 开始下载动效",
             "download Action/1a from http://res/unreal/a/AssetBundles/Android/AssetBundles.zip",
             "store action_url9 = Action/1a"}},
        PlanCase{"VersionsPresent",
                 kAll,
                 {"Scene", "Scene/1a", "Host", "Host/1a", "Action", "Action/1a", "Action/0z"},
                 {},
                 {},
                 {},
                 {"use studio Scene/1a", "log 场景文件夹已经存在", "use host Host/1a", "log 人物文件夹路径Host/1a",
                  "log 人物模型文件夹已经存在", "use action Action/1a", "log 动效文件夹路径Action/1a",
                  "log 动效文件夹已经存在"}},
        PlanCase{"OlderVersionsAreDeletedFirst",
                 kAll,
                 {"Scene", "Scene/0z", "Host", "Host/0z", "Action"},
                 {"Action/notes.txt"},
                 {},
                 {},
                 {"use studio Scene/1a",
                  "delete Scene/",
                  "log 删除路径：Scene/",
                  "log 场景文件夹路径Scene/1a",
                  "download Scene/1a from " + std::string(kSource),
                  "store studio_url9 = Scene/1a",
                  "use host Host/1a",
                  "log 人物文件夹路径Host/1a",
                  "delete Host/",
                  "log 删除路径：Host/",
                  "log 开始下载主持人模型",
                  "download Host/1a from http://res/unreal/h/AssetBundles/Android/AssetBundles.zip",
                  "store host_url9 = Host/1a",
                  "use action Action/1a",
                  "log 动效文件夹路径Action/1a",
                  "delete Action/",
                  "log 删除路径：Action/",
                  "log 开始下载动效",
                  "download Action/1a from http://res/unreal/a/AssetBundles/Android/AssetBundles.zip",
                  "store action_url9 = Action/1a"}},
        PlanCase{"WhatAnEarlierAttemptLeftIsKept",
                 kStudio,
                 {"Scene", "Scene/1a.unpacking"},
                 {"Scene/1a.download"},
                 {},
                 {},
                 Then({"use studio Scene/1a", "log 开始下载场景模型", "download Scene/1a from " + std::string(kSource),
                       "store studio_url9 = Scene/1a"},
                      kHostAndActionMissing)},
        PlanCase{"AnEmptyKindFolderIsKept",
                 kStudio,
                 {"Scene"},
                 {},
                 {},
                 {},
                 Then({"use studio Scene/1a", "log 开始下载场景模型", "download Scene/1a from " + std::string(kSource),
                       "store studio_url9 = Scene/1a"},
                      kHostAndActionMissing)},
        PlanCase{"AFileInPlaceOfTheVersionFolderOrAnUnreadableKindFolderIsReplaced",
                 R"("backgroundVO": {"id": "1", "updateDate": "a", "resPackage": "r", "packageId": "s/"},
                    "hostVO": {"id": "1", "updateDate": "a", "resPackage": "r", "packageId": "h/"})",
                 {"Scene", "Host"},
                 {"Scene/1a"},
                 {"Host"},
                 {},
                 {"use studio Scene/1a", "delete Scene/", "log 删除路径：Scene/", "log 场景文件夹路径Scene/1a",
                  "download Scene/1a from " + std::string(kSource), "store studio_url9 = Scene/1a", "use host Host/1a",
                  "log 人物文件夹路径Host/1a", "delete Host/", "log 删除路径：Host/", "log 开始下载主持人模型",
                  "download Host/1a from http://res/unreal/h/AssetBundles/Android/AssetBundles.zip",
                  "store host_url9 = Host/1a", "log 动效不存在"}},
        PlanCase{
            "ARunningDownloadIsNeitherRepeatedNorDeletedUnder",
            R"("backgroundVO": {"id": "1", "updateDate": "a", "resPackage": "r", "packageId": "s/"},
                    "hostVO": {"id": "1", "updateDate": "a", "resPackage": "r", "packageId": "h/"})",
            {"Scene", "Scene/0z", "Host", "Host/0z"},
            {},
            {},
            {"Scene/1a", "Host/0z"},
            {"use studio Scene/1a", "log The package 'Scene/1a' is already being downloaded; it is not started again.",
             "use host Host/1a", "log 人物文件夹路径Host/1a",
             "error The package 'Host/1a' was not downloaded: another version of its kind is still being "
             "downloaded into 'Host/'.",
             "log 动效不存在"}},
        PlanCase{"AVersionThatNamesNoFolderStopsThePlan",
                 R"("backgroundVO": {"id": "1", "updateDate": "a", "resPackage": "r", "packageId": "s/"},
                    "hostVO": {"id": "..", "updateDate": "/x", "resPackage": "r"},
                    "actionEffectVO": {"id": "1", "updateDate": "a", "resPackage": "r"})",
                 {},
                 {},
                 {},
                 {},
                 {"use studio Scene/1a", "log 开始下载场景模型", "download Scene/1a from " + std::string(kSource),
                  "store studio_url9 = Scene/1a",
                  "stop qev Exception e :delect file has errer :the package id '..' and update date '/x' do not name "
                  "a version folder (both empty, or holding \"/\", \"\\\", \"..\" or NUL); the room's packages are "
                  "not installed."}},
        PlanCase{"AnAbsentPackageIdStillGivesASource",
                 R"("backgroundVO": {"id": "1", "updateDate": "a", "resPackage": "r"})",
                 {},
                 {},
                 {},
                 {},
                 Then({"use studio Scene/1a", "log 开始下载场景模型",
                       "download Scene/1a from http://res/unreal/AssetBundles/Android/AssetBundles.zip",
                       "store studio_url9 = Scene/1a"},
                      kHostAndActionMissing)},
        PlanCase{"AnEmptyVersionStopsThePlan",
                 R"("backgroundVO": {"resPackage": "r"})",
                 {},
                 {},
                 {},
                 {},
                 {"stop qev Exception e :delect file has errer :the package id '' and update date '' do not name a "
                  "version folder (both empty, or holding \"/\", \"\\\", \"..\" or NUL); the room's packages are not "
                  "installed."}}),
    [](const testing::TestParamInfo<PlanCase>& info) { return info.param.label; });

}  // namespace
