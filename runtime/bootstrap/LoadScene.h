#pragma once
// The loading scene's controller: announces the runtime to the host, takes
// the launch parameters (Model_url), asks the backend for the room, installs
// the missing resource packages and switches to the studio scene once the
// studio and presenter packages are on the device.

#include <runtime/bootstrap/LaunchRecords.h>
#include <runtime/bootstrap/PackageUnpacker.h>
#include <runtime/bootstrap/RoomRecords.h>

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/ui/Ui.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace runtime {

class LoadScene : public engine::Component {
  VSTUDIO_COMPONENT(LoadScene)
 public:
  static void Bind(engine::Handlers<LoadScene>& h);
  void Fields(engine::FieldVisitor& f) override;
  void Start() override;
  void Update() override;

  // Host message with the launch JSON; each one starts a descriptor request.
  void Model_url(const std::string& json);
  // Starts the scene switch (LoginMy); scheduled once both folders exist.
  void InvokeLog();
  engine::Routine LoginMy();
  void SetLoadingPercentage(float display_value);

  // Downloads one package archive and unpacks it into its version folder.
  // `package` names it in progress reports; empty: the folder's name.
  engine::Routine Wait_LoadDown(std::string zipId, std::string url, std::string package = {});
  // Unpacks `zipByte` into `zipId`; `url` is not used. True when every entry
  // was written.
  bool SaveZip(const std::string& zipId, const std::string& url, std::string_view zipByte, const std::string& password);
  // Starts a background download of `url` to `path` + a fresh name (no
  // separator added) and returns the name, or "" when it cannot start.
  std::string DownloadFile(const std::string& url, const std::string& path);
  std::string CreateFileName(const std::string& url);
  // Developer aid: the W key downloads a test archive into currDownFile.
  void UpdateTest();

  std::string token;
  std::string tokenLabel;
  std::string roomId;
  std::string path;
  std::string currDownFile;
  std::string Studio_Url;
  std::string Host_Url;
  std::optional<Server> server;
  bool isGetinto = true;

  engine::Slider* slider = nullptr;
  engine::Text* text = nullptr;
  engine::Text* text_tip = nullptr;
  engine::Slider* Loadslider = nullptr;
  engine::Text* Loadtext = nullptr;
  engine::Text* Loadtext_tip = nullptr;
  float loadint = 0;

 private:
  engine::Routine GetRoom(Appjson launch);
  // Runs the package plan; false when it had to stop (a folder outside
  // `path`, a failed delete).
  bool RunPackagePlan(const std::string& planPath);
  void FailRequest(const std::string& why);
  void ProgressStep();
  engine::Routine FetchToFile(std::string url, std::string file);
  // The last steps of SaveZip: the log lines and, on failure, the report.
  bool ReportUnpack(const UnpackResult& result);
  void Notice(const std::string& text, bool decode);
  // Version folders whose download routine runs: a repeated Model_url must
  // neither start them again nor delete their kind folder.
  std::set<std::string> downloading_;
  void SetText(engine::Text* t, std::string value);
};

}  // namespace runtime
