// The studio backend: rooms, descriptors, files and packages served to the viewer.
//
// Sections:
//   - Answers: JsonAnswer, HasHeader, ReplaceBase, ContentTypeOf
//   - Generated art: MakeVideo, MakePicture; AddArt
//   - Loading rooms: SetArtFolder, LoadRoomsFile, LoadRooms
//   - Serving: Install, AnswerGetRoom, AnswerFile, AnswerPackage
//   - Archives: ArchiveLocked, PackageArchive
//   - Editing: SetRoom, GetRoom, SetDescriptor, SetPackageSource, RemovePackage

#include <backend/StudioBackend.h>

#include <platform/fs/FileSystem.h>
#include <platform/image/PngWriter.h>
#include <platform/json/Json.h>
#include <platform/video/PatternVideo.h>
#include <platform/zip/ZipDirectory.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace backend {

namespace {

// ---- Answers ----

constexpr char kArchiveSuffix[] = "AssetBundles/Android/AssetBundles.zip";

Response JsonAnswer(int status, const nlohmann::json& body) { return Response{status, platform::json::Dump(body)}; }

// Header names are case-insensitive on the wire.
bool HasHeader(const Request& request, const std::string& name) {
  auto lower = [](std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 0x7F can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  for (const auto& [n, v] : request.headers)
    if (lower(n) == lower(name)) return true;
  return false;
}

constexpr char kBasePlaceholder[] = "{base}";

// Every "{base}" in the document's strings, replaced.
void ReplaceBase(nlohmann::json& value, const std::string& base) {
  if (value.is_string()) {
    std::string text = value.get<std::string>();
    // The search resumes behind the inserted text, so a base that itself held "{base}" could not
    // loop for ever. The size minus 1 leaves out the terminating null: 6 characters are replaced.
    for (std::size_t at = text.find(kBasePlaceholder); at != std::string::npos;
         at = text.find(kBasePlaceholder, at + base.size()))
      text.replace(at, sizeof kBasePlaceholder - 1, base);
    value = std::move(text);
  } else if (value.is_structured()) {
    // Iterating an object visits its values, so a "{base}" in a key stays as it is.
    for (auto& item : value) ReplaceBase(item, base);
  }
}

std::string ContentTypeOf(const std::string& path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".gif", "image/gif"},
      {".bmp", "image/bmp"}, {".mp4", "video/mp4"},  {".webm", "video/webm"}, {".wav", "audio/wav"},
  };
  // Only the last extension counts, in any case: "/files/A.PNG" gives ".png", while "a.tar.gz"
  // gives ".gz", which is not listed and is served as plain bytes.
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto [e, type] : kTypes)
    if (ext == e) return type;
  return "application/octet-stream";
}

// ---- Generated art ----

// A pattern video from {"pictures", "fps", "width", "height", "toneHz"}; each has a default.
std::optional<std::string> MakeVideo(const nlohmann::json& description, std::string* error) {
  platform::PatternVideoShape v;
  if (!description.is_object()) {
    if (error) *error = "a video is described by an object";
    return std::nullopt;
  }
  try {
    // A missing key keeps the shape's own default. A value of another type, such as a string,
    // makes value() throw, which ends in the message below.
    v.pictures = description.value("pictures", v.pictures);
    v.fps = description.value("fps", v.fps);
    v.width = description.value("width", v.width);
    v.height = description.value("height", v.height);
    v.toneHz = description.value("toneHz", v.toneHz);
  } catch (const nlohmann::json::exception&) {
    if (error) *error = "its \"pictures\", \"fps\", \"width\", \"height\" and \"toneHz\" are whole numbers";
    return std::nullopt;
  }
  // The limits are inclusive: 3000 pictures at 60 a second, a clip of 50 seconds, still pass.
  if (v.pictures > 3000 || v.width > 1920 || v.height > 1080 || v.fps > 60) {
    if (error) *error = "a pattern video is at most 3000 pictures of 1920 x 1080 at 60 a second";
    return std::nullopt;
  }
  return platform::EncodePatternVideo(v, error);
}

// A flat PNG from {"width", "height", "rgb": [r, g, b]}.
std::optional<std::string> MakePicture(const nlohmann::json& description, std::string* error) {
  if (!description.is_object()) {
    if (error) *error = "a picture is described by an object";
    return std::nullopt;
  }
  int w = 0, h = 0;
  std::vector<int> rgb;
  try {
    w = description.value("width", 320);
    h = description.value("height", 180);
    rgb = description.value("rgb", std::vector<int>{128, 128, 128});
  } catch (const nlohmann::json::exception&) {
    // An empty list fails the size test below, so a value of a wrong type is refused with the same
    // message as a bad size.
    rgb.clear();
  }
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || rgb.size() != 3) {
    if (error) *error = "a picture needs a size of 1 to 4096 and three \"rgb\" values";
    return std::nullopt;
  }
  auto bytes = platform::EncodePng(platform::FlatImage(
      w, h, static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]), static_cast<std::uint8_t>(rgb[2])));
  if (!bytes && error) *error = "the picture cannot be encoded";
  return bytes;
}

}  // namespace

// Appends to `files` as it goes, so after a failure the entries read before it are still there and
// the caller must discard the list. LoadRooms does so by passing a list of its own that it never
// publishes on failure.
bool AddArt(const nlohmann::json& art, const std::string& artFolder, const std::string& packageId,
            std::vector<std::pair<std::string, std::string>>& files, std::string* error) {
  namespace fs = std::filesystem;
  auto fail = [&](std::string why) {
    if (error) *error = "the art of package '" + packageId + "' " + why;
    return false;
  };
  if (!art.is_object()) return fail("maps archive entries to files below the art folder.");
  if (artFolder.empty()) return fail("needs the art folder, which was not given; build the target vstudio_art.");
  const std::string root = fs::path(artFolder).lexically_normal().string();
  for (const auto& [entry, source] : art.items()) {
    // For example "a/../b" becomes "b" and passes, while "a/../../b" becomes "../b" and is
    // refused.
    const fs::path name = fs::path(entry).lexically_normal();
    // Normalising leaves ".." only in front, where it would climb out of the archive.
    if (entry.empty() || name.is_absolute() || name.empty() || *name.begin() == ".." || name == "." ||
        !source.is_string())
      return fail("names '" + entry + "': an entry is a relative path inside the archive, its source a string.");
    // Joining an absolute source drops the root, and a source with ".." can climb out of it. Both
    // show only in the joined and normalised path, so that is what gets tested.
    const std::string from = (fs::path(root) / source.get<std::string>()).lexically_normal().string();
    if (!platform::fs::IsInside(root, from)) return fail("names '" + from + "', which is outside the art folder.");
    std::vector<std::pair<std::string, std::string>> found;  // entry, file
    std::error_code ec;
    // A folder gives only the regular files directly in it, each under the entry's name: entry
    // "icons" with a file "a.png" becomes "icons/a.png". A path that does not exist is no
    // directory and goes on as a single file to the read below.
    if (fs::is_directory(from, ec)) {
      for (auto it = fs::directory_iterator(from, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) found.emplace_back((name / it->path().filename()).string(), it->path().string());
      // Directory iteration has no set order; sorting gives the archive the same order of entries
      // on every machine.
      std::sort(found.begin(), found.end());
    } else {
      found.emplace_back(name.string(), from);
    }
    for (auto& [inArchive, file] : found) {
      auto bytes = platform::fs::ReadFile(file);
      if (!bytes) return fail("needs '" + file + "', which cannot be read; build the target vstudio_art.");
      files.emplace_back(inArchive, std::move(*bytes));
    }
  }
  return true;
}

// ---- Loading rooms ----

void StudioBackend::SetArtFolder(std::string folder) {
  // Rooms already loaded keep the art they were given; a new folder counts for later loads only.
  std::lock_guard lock(mutex_);
  artFolder_ = std::move(folder);
}

bool StudioBackend::LoadRoomsFile(const std::string& path, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = "The rooms file '" + path + "' " + why;
    return false;
  };
  auto text = platform::fs::ReadFile(path);
  if (!text) return fail("cannot be read.");
  std::string reason;
  auto document = platform::json::Parse(*text, &reason);
  if (!document) return fail("is not JSON: " + reason);
  // A bare file name such as "rooms.json" has no parent path, so its relative folders are taken
  // from the working directory.
  std::string base = std::filesystem::path(path).parent_path().string();
  // LoadRooms words its reasons as the rest of a sentence, such as "needs a \"rooms\" list.",
  // which fail completes with the file's name.
  if (!LoadRooms(*document, base.empty() ? "." : base, &reason)) return fail(reason);
  return true;
}

bool StudioBackend::LoadRooms(const nlohmann::json& document, const std::string& baseDir, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  namespace pj = platform::json;
  std::string reason;
  auto list = pj::GetArray(document, "rooms");
  if (!list.Present()) return fail("needs a \"rooms\" list.");
  // Rooms, package folders, added files and static files are gathered in locals and moved into the
  // members under one lock at the end. Requests meanwhile see the old entries, and a failure on
  // the way leaves those maps untouched.
  std::vector<Room> rooms;
  std::map<std::string, std::string> sources;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> extras;
  for (const auto& r : *list.value) {
    auto id = pj::GetString(r, "id");
    if (!id.Present() || id.value.empty()) return fail("has a room without an \"id\" string.");
    const std::string where = "room '" + id.value + "'";
    Room room;
    room.id = id.value;
    auto header = pj::GetString(r, "tokenHeader");
    auto token = pj::GetString(r, "token");
    // The token may be an empty string, but the header's name may not.
    if (!header.Present() || header.value.empty() || !token.Present())
      return fail(where + " needs \"tokenHeader\" and \"token\" strings.");
    room.tokenHeader = header.value;
    room.token = token.value;
    auto descriptor = pj::GetObject(r, "descriptor");
    if (!descriptor.Present()) return fail(where + " needs a \"descriptor\" object.");
    room.descriptor = *descriptor.value;
    auto packages = pj::GetObject(r, "packages");
    // A missing "packages" is fine, but one of a wrong type is an error, so the two states are
    // told apart.
    if (packages.state != pj::FieldState::Absent) {
      if (!packages.Present()) return fail(where + ": \"packages\" maps package ids to folders.");
      for (const auto& [packageId, source] : packages.value->items()) {
        // A package is either the folder itself or an object holding it. An object without
        // "folder" yields null here and fails the string test below.
        const nlohmann::json& folder = source.is_object() ? source.value("folder", nlohmann::json()) : source;
        if (!folder.is_string()) return fail(where + ": the folder of package '" + packageId + "' must be a string.");
        // The last room to name a package says what it holds.
        extras.erase(packageId);
        // Art and videos append to the same list, art first. A package with neither gets no entry
        // in `extras`, which the last loop of this method takes as the order to drop what an
        // earlier load added.
        if (source.is_object() && source.contains("art")) {
          std::string artFolder;
          {
            // The lock covers only this copy, so reading art and encoding videos does not hold up
            // requests.
            std::lock_guard lock(mutex_);
            artFolder = artFolder_;
          }
          std::string reason;
          if (!AddArt(source["art"], artFolder, packageId, extras[packageId], &reason))
            return fail(where + ": " + reason);
        }
        if (source.is_object() && source.contains("videos")) {
          if (!source["videos"].is_object())
            return fail(where + ": the videos of package '" + packageId + "' map file names to videos.");
          for (const auto& [name, description] : source["videos"].items()) {
            std::string reason;
            auto bytes = MakeVideo(description, &reason);
            if (!bytes)
              return fail(where + ": the video '" + name + "' of package '" + packageId + "': " + reason + ".");
            extras[packageId].emplace_back(name, std::move(*bytes));
          }
        }
        std::filesystem::path p(folder.get<std::string>());
        // With baseDir "data/rooms", "../packages/studio" becomes "data/packages/studio". The
        // folder is not opened here; it is zipped when the archive is first asked for.
        sources[packageId] = (p.is_absolute() ? p : std::filesystem::path(baseDir) / p).lexically_normal().string();
      }
    }
    if (!audience_.LoadRoom(room.id, r, &reason, false)) return fail(reason);
    rooms.push_back(std::move(room));
  }
  std::map<std::string, File> files;
  auto fileList = pj::GetObject(document, "files");
  if (fileList.state != pj::FieldState::Absent) {
    if (!fileList.Present()) return fail("\"files\" maps URL paths to files.");
    for (const auto& [urlPath, file] : fileList.value->items()) {
      // Files are looked up by the exact path of the request, which starts with a slash, so a key
      // without one would never be found.
      if (urlPath.empty() || urlPath.front() != '/')
        return fail("the file path '" + urlPath + "' must start with '/'.");
      if (!file.is_string()) return fail("the file of '" + urlPath + "' must be a string.");
      std::filesystem::path p(file.get<std::string>());
      std::string where = (p.is_absolute() ? p : std::filesystem::path(baseDir) / p).lexically_normal().string();
      auto bytes = platform::fs::ReadFile(where);
      if (!bytes) return fail("the file '" + where + "' for '" + urlPath + "' cannot be read.");
      // The bytes are kept in memory, so a later change on disk shows only after loading again.
      // The content type follows the URL path, not the name of the file on disk.
      files[urlPath] = File{std::move(*bytes), ContentTypeOf(urlPath)};
    }
  }
  for (const auto& r : *list.value) audience_.LoadRoom(pj::GetString(r, "id").value, r, &reason);
  // Pictures and videos made here, so that none is kept as a file.
  for (const char* kind : {"pictures", "videos"}) {
    auto made = pj::GetObject(document, kind);
    if (made.state == pj::FieldState::Absent) continue;
    if (!made.Present()) return fail(std::string("\"") + kind + "\" maps URL paths to descriptions.");
    for (const auto& [urlPath, description] : made.value->items()) {
      if (urlPath.empty() || urlPath.front() != '/')
        return fail("the file path '" + urlPath + "' must start with '/'.");
      std::string reason;
      auto bytes =
          std::string(kind) == "pictures" ? MakePicture(description, &reason) : MakeVideo(description, &reason);
      if (!bytes) return fail("'" + urlPath + "' cannot be made: " + reason + ".");
      // A picture replaces a listed file of the same path, and a video replaces either, as it
      // comes last.
      files[urlPath] = File{std::move(*bytes), ContentTypeOf(urlPath)};
    }
  }
  // Loading merges: rooms, packages and files that the document does not name stay, and those it
  // names are replaced.
  std::lock_guard lock(mutex_);
  for (auto& [path, file] : files) files_[path] = std::move(file);
  for (auto& room : rooms) rooms_[room.id] = std::move(room);
  for (auto& [id, folder] : sources) {
    sources_[id] = folder;
    // Without this an archive built from the earlier folder would still be served, since
    // ArchiveLocked looks there first.
    archives_.erase(id);
    if (auto it = extras.find(id); it != extras.end())
      extras_[id] = std::move(it->second);
    else
      extras_.erase(id);
  }
  return true;
}

// ---- Serving ----

void StudioBackend::Install(Simulator& simulator) {
  audience_.Install(simulator);
  simulator.Route("POST", kGetRoomPath, [this](const Request& r) { return AnswerGetRoom(r); });
  simulator.RoutePrefix("GET", std::string(kResourcePath) + "/unreal/",
                        [this](const Request& r) { return AnswerPackage(r); });
  // Static files may sit anywhere; exact and longer routes still win.
  simulator.RoutePrefix("GET", "/", [this](const Request& r) { return AnswerFile(r); });
  std::lock_guard lock(mutex_);
  // Kept so that each answer can ask for the base URL anew. Handlers read this pointer under the
  // same lock.
  simulator_ = &simulator;
}

Response StudioBackend::AnswerGetRoom(const Request& request) const {
  std::lock_guard lock(mutex_);
  // The room is looked up before the token is checked, because each room names its own token
  // header.
  auto it = rooms_.find(request.FormValue("id"));
  if (it == rooms_.end())
    return JsonAnswer(200, {{"status", 404}, {"message", "room not found"}, {"count", "0"}, {"data", nullptr}});
  const Room& room = it->second;
  // Presence is tested apart from the value, so a room with an empty token still refuses a request
  // without the header.
  if (!HasHeader(request, room.tokenHeader) || request.Header(room.tokenHeader) != room.token)
    return JsonAnswer(401, {{"status", 401}, {"message", "unauthorized"}});
  // The placeholders are replaced in a copy; the stored descriptor keeps them for the next answer
  // and for GetRoom.
  nlohmann::json descriptor = room.descriptor;
  if (simulator_) ReplaceBase(descriptor, simulator_->BaseUrl());
  return JsonAnswer(200, {{"status", 200},
                          {"message", "success"},
                          {"count", "1"},
                          {"data", {{"studioEntranceVOS", std::move(descriptor)}}}});
}

Response StudioBackend::AnswerFile(const Request& request) const {
  std::lock_guard lock(mutex_);
  auto it = files_.find(request.path);
  if (it == files_.end()) return Response{404, "Not found", "text/plain; charset=utf-8"};
  return Response{200, it->second.bytes, it->second.contentType};
}

void StudioBackend::SetFile(const std::string& path, std::string bytes, std::string contentType) {
  std::lock_guard lock(mutex_);
  // Only an empty type is derived from the path; a given one is kept even if it disagrees with the
  // extension.
  files_[path] = File{std::move(bytes), contentType.empty() ? ContentTypeOf(path) : std::move(contentType)};
}

void StudioBackend::RemoveFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  files_.erase(path);
}

Response StudioBackend::AnswerPackage(const Request& request) {
  const std::string prefix = std::string(kResourcePath) + "/unreal/";
  const std::string& path = request.path;
  const std::string suffix = kArchiveSuffix;
  // The length is tested first because the subtraction below it would wrap round for a short path.
  // It also stops prefix and suffix from overlapping. The prefix itself was matched by the route.
  if (path.size() < prefix.size() + suffix.size() ||
      path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
    return Response{404, "not found", "text/plain"};
  // The id keeps its trailing slash:
  // ".../unreal/studio-1001/AssetBundles/Android/AssetBundles.zip" gives "studio-1001/", the key
  // used in the rooms file.
  const std::string packageId = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());

  std::lock_guard lock(mutex_);
  std::string error;
  const std::string* archive = ArchiveLocked(packageId, &error);
  if (!archive) {
    // A package known only by SetPackageArchive has no source but is found among the archives, so
    // it does not get here. What is left is an unknown id, or a folder that could not be zipped.
    if (!sources_.count(packageId)) return Response{404, "no such package", "text/plain"};
    return Response{500, "the package cannot be packed: " + error, "text/plain"};
  }
  // The pointer leads into archives_, so the answer has to be built while the lock is held.
  return Response{200, *archive, "application/zip"};
}

// ---- Archives ----

const std::string* StudioBackend::ArchiveLocked(const std::string& packageId, std::string* error) {
  // The result points into the map and holds only until the entry is erased or replaced, hence
  // only under the lock. Zipping also runs under it: two requests for one package build it once,
  // but other requests wait meanwhile.
  auto built = archives_.find(packageId);
  if (built == archives_.end()) {
    auto source = sources_.find(packageId);
    if (source == sources_.end()) {
      if (error) *error = "there is no package '" + packageId + "'";
      return nullptr;
    }
    auto extra = extras_.find(packageId);
    auto bytes = extra == extras_.end() ? platform::ZipDirectory(source->second, error)
                                        : platform::ZipDirectory(source->second, extra->second, error);
    // A failure is not remembered, so the next request tries again, and the count rises only for
    // archives that were built.
    if (!bytes) return nullptr;
    ++archivesBuilt_;
    built = archives_.emplace(packageId, std::move(*bytes)).first;
  }
  return &built->second;
}

std::optional<std::string> StudioBackend::PackageArchive(const std::string& packageId, std::string* error) {
  std::lock_guard lock(mutex_);
  const std::string* archive = ArchiveLocked(packageId, error);
  if (!archive) return std::nullopt;
  // Returns a copy, which the caller may keep after the lock is released.
  return *archive;
}

// ---- Editing ----

void StudioBackend::SetRoom(Room room) {
  std::lock_guard lock(mutex_);
  // std::move is only a cast here: the key is read before the assignment empties the room.
  rooms_[room.id] = std::move(room);
}

std::optional<Room> StudioBackend::GetRoom(const std::string& roomId) const {
  std::lock_guard lock(mutex_);
  auto it = rooms_.find(roomId);
  if (it == rooms_.end()) return std::nullopt;
  return it->second;
}

void StudioBackend::SetDescriptor(const std::string& roomId, nlohmann::json descriptor) {
  std::lock_guard lock(mutex_);
  auto it = rooms_.find(roomId);
  // An unknown id is ignored without notice; SetRoom is the call that adds a room.
  if (it != rooms_.end()) it->second.descriptor = std::move(descriptor);
}

void StudioBackend::SetPackageSource(const std::string& packageId, const std::string& folder) {
  std::lock_guard lock(mutex_);
  // The files added by a rooms file stay in extras_, so the next archive holds the new folder
  // together with the old art and videos.
  sources_[packageId] = folder;
  archives_.erase(packageId);
}

void StudioBackend::SetPackageArchive(const std::string& packageId, std::string bytes) {
  std::lock_guard lock(mutex_);
  // Needs no source folder and does not count as built. It lasts until SetPackageSource,
  // RemovePackage or a rooms file naming the package drops it; with a source, the next request
  // then zips the folder.
  archives_[packageId] = std::move(bytes);
}

void StudioBackend::RemovePackage(const std::string& packageId) {
  std::lock_guard lock(mutex_);
  // All three maps must forget the package: a leftover archive would still be served, and leftover
  // extras would join a source set later under the same id.
  sources_.erase(packageId);
  extras_.erase(packageId);
  archives_.erase(packageId);
}

std::string StudioBackend::PackagePath(const std::string& packageId) {
  // The reverse of the parsing in AnswerPackage. No slash is put after the id, so the id must
  // bring its own.
  return std::string(kResourcePath) + "/unreal/" + packageId + kArchiveSuffix;
}

int StudioBackend::ArchivesBuilt() const {
  std::lock_guard lock(mutex_);
  return archivesBuilt_;
}

}  // namespace backend
