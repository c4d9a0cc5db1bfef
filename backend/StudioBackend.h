#pragma once
// The viewer's backend on a Simulator: the room descriptor call and the file
// server that holds the resource package archives.
//
// Rooms come from a JSON file:
//   {"rooms": [{
//      "id": "1001",                         room id the viewer asks for (form field "id")
//      "tokenHeader": "Authorization",       header that must carry the token
//      "token": "demo-token",
//      "packages": {"studio-1001/": "../packages/studio", ...},
//                                            package id -> source folder, relative to the file
//      "descriptor": {...}                   the room entry, answered as data.studioEntranceVOS
//   }],
//   "files": {"/files/logo.png": "files/logo.png"},
//                                            URL path -> file, relative to the rooms file
//   "pictures": {"/files/one.png": {"width": 320, "height": 180, "rgb": [200, 60, 40]}},
//                                            URL path -> a flat PNG made at load
//   "videos": {"/files/clip.mp4": {"pictures": 30, "fps": 10, "width": 64, "height": 36, "toneHz": 440}}}
//                                            URL path -> a pattern MP4 made at load (with a tone: sound)
//
// A package may also be {"folder": "../packages/studio", "videos": {"studio.mp4": {...}}}:
// the folder zipped with pattern videos (as above) added at its top, so
// nothing large is kept in the repository. Generated art joins the same way,
// "art": {"AssetBundles/studio.glb": "models/studio_a.glb", "icons": "icons"}:
// archive entry -> a file (or a folder's files) below the art folder given
// with SetArtFolder, read when the rooms are loaded. When several rooms name
// one package, the last one says what it holds.
//
// Every "{base}" in a descriptor's strings is replaced, when answering, by the
// simulator's own address ("http://127.0.0.1:PORT"), so a rooms file can name
// locations on the simulator whatever port it got.
//
// POST /core-lumo/api/developer/getRoom: a missing or wrong token header gets
// 401; an unknown room gets HTTP 200 with {"status":404,...,"data":null}, as
// the real service reports its failures in the body; a known room gets
// {"status":200,"message":"success","count":"1","data":{"studioEntranceVOS":...}}.
//
// GET <kResourcePath>/unreal/<packageId>AssetBundles/Android/AssetBundles.zip
// serves the package's source folder zipped with its directory entries,
// built on first use and kept; unknown packages get 404.
//
// GET of a static file's path answers its bytes, with a content type from
// the file name's extension. The comment and like calls, and the seeds a
// room entry may carry for them, are AudienceBackend's (audience()). The
// simulator's faults apply to all of these.

#include <backend/AudienceBackend.h>
#include <backend/Simulator.h>

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace backend {

inline constexpr char kGetRoomPath[] = "/core-lumo/api/developer/getRoom";
inline constexpr char kResourcePath[] = "/H5/static/VRWeb/StreamingAssets";

// The generated files of a package's "art" (as above) into `files`, archive
// entry and bytes, below `artFolder`; false with a reason naming the package
// for an entry outside the archive, a source outside the art folder or a
// file that cannot be read.
bool AddArt(const nlohmann::json& art, const std::string& artFolder, const std::string& packageId,
            std::vector<std::pair<std::string, std::string>>& files, std::string* error);

struct Room {
  std::string id;
  std::string tokenHeader;
  std::string token;
  nlohmann::json descriptor = nlohmann::json::object();
};

class StudioBackend {
 public:
  StudioBackend() = default;
  StudioBackend(const StudioBackend&) = delete;
  StudioBackend& operator=(const StudioBackend&) = delete;

  // Adds the rooms and packages of a rooms file; false with a reason when it
  // cannot be read or is malformed (nothing is added then).
  bool LoadRoomsFile(const std::string& path, std::string* error);
  // The same from a parsed document; relative folders are taken from baseDir.
  bool LoadRooms(const nlohmann::json& document, const std::string& baseDir, std::string* error);
  // Where the generated models and icons are (the build's art folder, or the
  // installed one); needed before loading rooms whose packages name art.
  void SetArtFolder(std::string folder);

  // Installs the routes. The backend must outlive the simulator's running.
  void Install(Simulator& simulator);

  // Test and demo controls; safe while the simulator runs.
  void SetRoom(Room room);  // adds or replaces
  std::optional<Room> GetRoom(const std::string& roomId) const;
  void SetDescriptor(const std::string& roomId, nlohmann::json descriptor);        // known rooms only
  void SetPackageSource(const std::string& packageId, const std::string& folder);  // drops a built archive
  void SetPackageArchive(const std::string& packageId, std::string bytes);         // served as is
  void RemovePackage(const std::string& packageId);
  // Static files (pictures, videos) by URL path; an empty content type is
  // taken from the extension.
  void SetFile(const std::string& path, std::string bytes, std::string contentType = "");
  void RemoveFile(const std::string& path);

  AudienceBackend& audience() { return audience_; }

  // URL path of a package archive, below the simulator's base URL.
  static std::string PackagePath(const std::string& packageId);
  // The archive served for a package (built on first use); nullopt with the
  // reason for an unknown package or one that cannot be packed.
  std::optional<std::string> PackageArchive(const std::string& packageId, std::string* error);
  int ArchivesBuilt() const;  // how often a source folder was zipped

 private:
  Response AnswerGetRoom(const Request& request) const;
  Response AnswerPackage(const Request& request);
  Response AnswerFile(const Request& request) const;
  const std::string* ArchiveLocked(const std::string& packageId, std::string* error);  // mutex_ held

  struct File {
    std::string bytes;
    std::string contentType;
  };

  mutable std::mutex mutex_;
  std::map<std::string, Room> rooms_;
  std::map<std::string, std::string> sources_;                                      // package id -> folder
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> extras_;  // package id -> files added
  std::map<std::string, std::string> archives_;                                     // package id -> archive bytes
  std::map<std::string, File> files_;                                               // URL path -> file
  const Simulator* simulator_ = nullptr;                                            // for "{base}"
  AudienceBackend audience_{*this};
  int archivesBuilt_ = 0;
  std::string artFolder_;
};

}  // namespace backend
