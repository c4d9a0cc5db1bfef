#pragma once
// The package plan: what the loading scene does about each of the room's
// packages, in the order studio scene, presenter, action effect. A version
// folder that exists is kept; an older version in its kind folder is deleted
// before the download; a missing one is downloaded. The plan only reads what
// the device holds and returns the steps; LoadScene runs them in order and
// stops at a Stop, or at a delete or download start that fails. The kind
// folders are disjoint, so no step changes what a later package's plan saw.

#include <runtime/bootstrap/RoomRecords.h>

#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace runtime {

enum class PackageKind { Studio, Host, Action };

// The start of every error that ends the plan.
inline constexpr char kPlanFailed[] = "qev Exception e :delect file has errer :";

// What the plan may ask of the device.
class FolderView {
 public:
  virtual ~FolderView() = default;
  virtual bool IsFolder(const std::string& path) const = 0;
  // The names of the folder's entries; nullopt when it cannot be listed.
  virtual std::optional<std::vector<std::string>> Names(const std::string& folder) const = 0;
};

namespace plan {

struct Log {
  std::string text;
  bool operator==(const Log&) const = default;
};
struct LogError {
  std::string text;
  bool operator==(const LogError&) const = default;
};
// Logs the error and ends the plan.
struct Stop {
  std::string error;
  bool operator==(const Stop&) const = default;
};
// The studio cannot open: isScene false, and the notice through the decoder.
struct Missing {
  std::string notice;
  bool operator==(const Missing&) const = default;
};
// The package's version folder becomes currDownFile (and Studio_Url or Host_Url).
struct UseFolder {
  PackageKind kind;
  std::string folder;
  bool operator==(const UseFolder&) const = default;
};
// Failing, it ends the plan with kPlanFailed and the reason.
struct DeleteFolder {
  std::string folder;
  bool operator==(const DeleteFolder&) const = default;
};
// Starts the download routine for the version folder; failing to start, it ends the plan.
struct Download {
  std::string folder;
  std::string source;
  std::string name;  // for people: the room's name of the package, else the folder's
  bool operator==(const Download&) const = default;
};
struct StorePreference {
  std::string key;
  std::string value;
  bool operator==(const StorePreference&) const = default;
};

}  // namespace plan

using PackageAction = std::variant<plan::Log, plan::LogError, plan::Stop, plan::Missing, plan::UseFolder,
                                   plan::DeleteFolder, plan::Download, plan::StorePreference>;

struct PackagePlace {
  std::string path;      // the launch path
  std::string studioId;  // the room id, already a plain folder name
  std::string httpUrl;   // the resource server
};

// `downloading` holds the version folders whose download routine runs.
std::vector<PackageAction> PlanPackages(const SeverA& room, const PackagePlace& place, const FolderView& folders,
                                        const std::set<std::string>& downloading);

}  // namespace runtime
