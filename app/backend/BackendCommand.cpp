/*
 * Runs the backend simulator as a foreground process. The flags are parsed first, then the fault
 * texts, and only then is anything set up: stop signals, the routes from the rooms file, the
 * faults, the request log and last the port. Once the port is open its URL goes to standard
 * output, and the thread waits for a stop signal before it shuts the simulator down. Argument
 * mistakes return 2; a failed setup or port returns 1.
 */
#include <app/backend/BackendCommand.h>

#include <app/backend/BackendSetup.h>
#include <app/backend/FaultFlag.h>
#include <app/common/AssetsDir.h>
#include <app/common/ErrorLine.h>
#include <app/common/FlagParser.h>
#include <app/common/StopSignal.h>

#include <backend/Simulator.h>
#include <platform/log/Logger.h>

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
  std::vector<std::string> faultFlags;
  flags.AddList("--fault", "PATH:WHAT",
                "answer requests for PATH (and below it) with a fault; WHAT is one or more of status=CODE, "
                "delay=MS, drop, truncate=BYTES, times=N, joined by commas; may be given again for other paths",
                &faultFlags);
  bool logRequests = false;
  flags.AddSwitch("--log-requests", "print each request and its status on standard error as it is answered",
                  &logRequests);
  if (!flags.Parse(args)) {
    PrintError("vstudio backend", flags.error());
    return 2;
  }
  std::vector<FaultFlag> faults;
  for (const std::string& text : faultFlags) {
    std::string error;
    // With --help on the line a malformed fault is passed over, so that the help still prints with
    // status 0. The half-filled element it leaves in `faults` is not used then.
    if (!ParseFaultFlag(text, &faults.emplace_back(), &error) && !flags.helpRequested()) {
      PrintError("vstudio backend", error);
      return 2;
    }
  }
  if (flags.helpRequested()) {
    std::fputs(flags
                   .Help("vstudio backend [options]",
                         "Serves the backend calls and the package files of the rooms in the rooms file on\n"
                         "127.0.0.1 until SIGINT or SIGTERM. The first line on standard output is\n"
                         "\"listening on http://127.0.0.1:PORT\". A fault such as\n"
                         "--fault /files/pictures/one.png:status=503,times=1 answers that path with it.")
                   .c_str(),
               stdout);
    return 0;
  }
  // Assets are settled before rooms because the default rooms file lies inside them. They are
  // needed with --rooms too, for the art folder.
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
  for (const FaultFlag& f : faults) sim.SetFault(f.path, f.fault);
  if (logRequests) {
    sim.SetRequestLog([](const backend::Request& request, int status) {
      // The target as sent, escaped, so that no request can forge a line.
      const std::string line =
          fmt::format("{} {} {}\n", request.method, platform::EscapeControls(request.target), status);
      std::fwrite(line.data(), 1, line.size(), stderr);
    });
  }
  if (!sim.Start(port)) {
    PrintError("vstudio backend", fmt::format("cannot listen on 127.0.0.1:{}; is the port taken?", port));
    return 1;
  }
  std::printf("listening on %s\n", sim.BaseUrl().c_str());
  // Standard output to a pipe is usually buffered in full, so without the flush a program waiting
  // for this line would not see it while the simulator serves.
  std::fflush(stdout);
  WaitForStop(-1);
  // Stops while `studio` still holds the routes; it is destroyed on return, before `sim`, because
  // it was declared later.
  sim.Stop();
  std::fprintf(stderr, "vstudio backend: stopped (%s)\n", StopSignalNumber() == SIGINT ? "SIGINT" : "SIGTERM");
  return 0;
}

}  // namespace app
