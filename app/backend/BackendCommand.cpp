#include <app/backend/BackendCommand.h>

#include <app/backend/BackendSetup.h>
#include <app/common/AssetsDir.h>
#include <app/common/ErrorLine.h>
#include <app/common/FlagParser.h>
#include <app/common/StopSignal.h>

#include <backend/Simulator.h>

#include <csignal>
#include <cstdio>

#include <fmt/format.h>

namespace app {

int BackendCommand(const std::vector<std::string>& args) {
  int port = 0;
  std::string rooms, assets;
  FlagParser flags("vstudio backend");
  flags.AddInt("--port", "N", "port on 127.0.0.1; 0 (the default) picks a free one", &port, 0, 65535, "a number");
  flags.Add("--rooms", "FILE", "rooms file; default: ASSETS/backend/rooms.json", &rooms);
  flags.Add("--assets", "DIR", "program files with the package sources; default: the installed ones", &assets);
  if (!flags.Parse(args)) {
    PrintError("vstudio backend", flags.error());
    return 2;
  }
  if (flags.helpRequested()) {
    std::fputs(flags
                   .Help("vstudio backend [options]",
                         "Serves the backend calls and the package files of the rooms in the rooms file on\n"
                         "127.0.0.1 until SIGINT or SIGTERM. The first line on standard output is\n"
                         "\"listening on http://127.0.0.1:PORT\".")
                   .c_str(),
               stdout);
    return 0;
  }
  if (assets.empty()) assets = FindAssetsDir();
  if (rooms.empty()) rooms = DefaultRoomsFile(assets);

  InstallStopSignals();
  backend::Simulator sim;
  std::string error;
  auto studio = InstallDemoBackend(sim, rooms, FindArtDir(assets), &error);
  if (!studio) {
    PrintError("vstudio backend", error);
    return 1;
  }
  if (!sim.Start(port)) {
    PrintError("vstudio backend", fmt::format("cannot listen on 127.0.0.1:{}; is the port taken?", port));
    return 1;
  }
  std::printf("listening on %s\n", sim.BaseUrl().c_str());
  std::fflush(stdout);
  WaitForStop(-1);
  sim.Stop();
  std::fprintf(stderr, "vstudio backend: stopped (%s)\n", StopSignalNumber() == SIGINT ? "SIGINT" : "SIGTERM");
  return 0;
}

}  // namespace app
