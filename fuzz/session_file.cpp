// A session recording, read as `vstudio replay` reads it, with its lines and
// answers masked as the recorder masks them.

#include <fuzz/FuzzSupport.h>

#include <app/replay/SessionFile.h>
#include <app/replay/SessionReplay.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A body file beside it, so that recordings naming one can be read whole.
  static const std::string path = [] {
    const std::string file = fuzz::ScratchFolder() + "/fuzz.session";
    if (!platform::fs::CreateDirectories(file + ".bodies") ||
        !platform::fs::WriteFile(file + ".bodies/1.bin", std::string("\x89PNG\r\n\x1a\n", 8)))
      std::abort();
    return file;
  }();
  if (!platform::fs::WriteFile(path, fuzz::Text(data, size))) std::abort();
  std::string error;
  auto session = app::session::ReadSession(path, &error);
  if (!session) {
    if (error.empty()) std::abort();  // every refusal says why
    return 0;
  }
  if (!app::FirstDifference(session->calls, session->calls).empty()) std::abort();
  app::session::Masker masker;
  for (const auto& line : session->lines) (void)masker.MaskLine(line.text);
  for (const auto& answer : session->answers) (void)masker.Mask(masker.MaskBody(answer.body) + answer.url);
  return 0;
}
