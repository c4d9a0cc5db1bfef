#pragma once
// The full studio for in-process benchmarks: every package installed, the
// studio entered and its overlays shown after a command, as the tests build it.

#include <tests/support/StudioRuntime.h>

#include <memory>

namespace benchsupport {

inline std::unique_ptr<testsupport::StudioRuntime> MakeStudio() {
  auto studio = std::make_unique<testsupport::StudioRuntime>(1.0 / 60.0);
  studio->InstallAll();
  studio->SetStudioType("3D背景");
  if (!studio->EnterStudio()) return nullptr;
  studio->driver().Frames(30);
  studio->rt().SendMessage(
      "U3dAppInteractive", "GetText",
      R"({"Items":[{"code":"text_1","text":"欢迎来到虚拟演播室。今天的节目开始了。","textColor":"#FFD700","font":"40"},)"
      R"({"code":"marquee_1","text":"直播预告：晚间新闻","font":"28"},{"code":"tv_1","text":"VSTUDIO TV"}]})");
  studio->driver().Frames(30);
  return studio;
}

}  // namespace benchsupport
