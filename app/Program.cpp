/*
 * Hands the first command-line word to the function that runs that subcommand and returns its exit
 * status. One table feeds both the overview text and the dispatch, so a row added there shows up
 * in both. The words after the subcommand go to it unread, which leaves its own --help to it;
 * --help, -h and --version count here only as the first word.
 */
#include <app/Program.h>

#include <app/backend/BackendCommand.h>
#include <app/common/ErrorLine.h>
#include <app/demo/DemoCommand.h>
#include <app/pack/PackCommand.h>
#include <app/replay/SessionReplay.h>
#include <app/run/RunCommand.h>
#include <app/sample/SampleCommand.h>

#include <cstdio>

namespace app {
namespace {

struct Subcommand {
  const char* name;
  int (*run)(const std::vector<std::string>&);
  const char* summary;
};

constexpr Subcommand kSubcommands[] = {
    {"run", RunCommand, "run the viewer for a host application: JSON lines on stdin and stdout"},
    {"demo", DemoCommand, "play the demo script against the built-in backend and print the timeline"},
    {"backend", BackendCommand, "serve the backend simulator (rooms, packages) on 127.0.0.1"},
    {"pack", RunPack, "build resource packages from their source folders"},
    {"replay", ReplayCommand, "replay a session recording frame by frame, without the backend"},
    {"sample", SampleCommand, "run a sample scene headless (the cave map generator) and print what it built"},
};

}  // namespace

std::string OverviewText() {
  std::string text =
      "Usage: vstudio COMMAND [options]\n"
      "\n"
      "The headless runtime of the virtual-studio viewer.\n"
      "\n"
      "Commands:\n";
  for (const Subcommand& command : kSubcommands) {
    text += "  ";
    text += command.name;
    // Pads the name to a column of 11: "backend" has 7 letters and gets 4 spaces. A name must not
    // be longer than 11, since the count is unsigned and would wrap round to a huge length.
    text += std::string(11 - std::string(command.name).size(), ' ');
    text += command.summary;
    text += '\n';
  }
  text +=
      "\n"
      "Options:\n"
      "  --help     show this overview; also -h\n"
      "  --version  show the version\n"
      "\n"
      "'vstudio COMMAND --help' tells more about a command.\n";
  return text;
}

int Main(const std::vector<std::string>& args) {
  // Without a command there is nothing to do: the overview goes where mistakes go.
  if (args.empty()) {
    std::fputs(OverviewText().c_str(), stderr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    std::fputs(OverviewText().c_str(), stdout);
    return 0;
  }
  if (args[0] == "--version") {
    std::printf("vstudio %s\n", kVersion);
    return 0;
  }
  for (const Subcommand& command : kSubcommands) {
    if (args[0] == command.name) return command.run({args.begin() + 1, args.end()});
  }
  // Status 2 stands for a usage mistake, as with the empty command line above.
  PrintError("vstudio", "unknown command '" + args[0] + "'; run 'vstudio --help' for the list.");
  return 2;
}

}  // namespace app
