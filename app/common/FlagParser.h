#pragma once
// Flags of the smaller subcommands (backend, demo): --name VALUE or
// --name=VALUE, plus --help / -h. `vstudio run` has its own layered settings.

#include <string>
#include <vector>

namespace app {

class FlagParser {
 public:
  explicit FlagParser(std::string command) : command_(std::move(command)) {}  // "vstudio demo", for messages

  // `target` receives the value and must outlive Parse.
  void Add(std::string flag, std::string valueName, std::string description, std::string* target);
  // A flag without a value (--every); `target` turns true when it is given.
  void AddSwitch(std::string flag, std::string description, bool* target);

  // False with error() set on an unknown flag, a missing value or a stray
  // argument. --help anywhere wins over mistakes.
  bool Parse(const std::vector<std::string>& args);

  [[nodiscard]] bool helpRequested() const { return help_; }
  [[nodiscard]] const std::string& error() const { return error_; }

  // "Usage: <usage>\n\n<about>\n\nOptions:\n  --flag VALUE  description..."
  [[nodiscard]] std::string Help(const std::string& usage, const std::string& about) const;

 private:
  struct Flag {
    std::string name, valueName, description;
    std::string* target;
    bool* on = nullptr;  // a switch instead
  };
  const Flag* Find(const std::string& name) const;

  std::string command_;
  std::vector<Flag> flags_;
  bool help_ = false;
  std::string error_;
};

}  // namespace app
