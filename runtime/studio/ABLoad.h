#pragma once
// The studio's loader: when the studio scene comes up it instantiates the
// studio scene model (3D studios only), the presenter and the action effect
// from the installed packages, checks each by its instance name, and checks
// the whole studio once more ten seconds later. The scene's images that name
// a picture ("sprite") get it from the studio package.

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/ui/Ui.h>

#include <optional>
#include <string>

namespace runtime {

class HostActivity;

class ABLoad : public engine::Component {
  VSTUDIO_COMPONENT(ABLoad)
 public:
  static void Bind(engine::Handlers<ABLoad>& h);
  void Fields(engine::FieldVisitor& f) override;
  void Awake() override;

  // Each takes a version folder; a missing one (no argument) is reported.
  void VR_Model_url_2(const std::optional<std::string>& scene);      // studio scene model
  void VR_Model_url(const std::optional<std::string>& host);         // presenter
  void VR_Particle_url(const std::optional<std::string>& particle);  // action effect
  void InvokeModel();                                                // the later check

  engine::Text* StudioType = nullptr;
  engine::Text* textTips = nullptr;

 private:
  // Opens the bundle, instantiates the asset; true when the instance is now
  // found by name. The bundle stays loaded either way.
  bool LoadInstance(const std::string& bundlePath, const std::string& asset, const char* instanceName);
  void Notice(const std::string& text);
  void ShowButtonPictures(const std::string& studioFolder);

  HostActivity* host_ = nullptr;
};

}  // namespace runtime
