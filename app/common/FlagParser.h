#pragma once
// Flags of the smaller subcommands (backend, demo): --name VALUE or
// --name=VALUE, plus --help / -h. `vstudio run` has its own layered settings.

#include <app/common/WholeNumber.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace app {

class FlagParser {
 public:
  explicit FlagParser(std::string command) : command_(std::move(command)) {}  // "vstudio demo", for messages

  // `target` receives the value and must outlive Parse.
  void Add(std::string flag, std::string valueName, std::string description, std::string* target);
  // A flag that may be given more than once; each value is added to `target`.
  void AddList(std::string flag, std::string valueName, std::string description, std::vector<std::string>* target);
  // A flag without a value (--every); `target` turns true when it is given.
  void AddSwitch(std::string flag, std::string description, bool* target);
  // A whole number from min to max, checked once the flags are read and only
  // when given; a bad one fails Parse with "--port expects <what> from 0 to
  // 65535, got 'x'." `target` keeps its value when the flag is absent.
  template <class T>
  void AddInt(std::string flag, std::string valueName, std::string description, T* target, T min, T max,
              std::string_view what = "a whole number") {
    AddNumber(std::move(flag), std::move(valueName), std::move(description),
              fmt::format("{} from {} to {}", what, min, max), [target, min, max](std::string_view text) {
                auto n = ParseWholeNumber(text, min, max);
                if (n) *target = *n;
                return n.has_value();
              });
  }
  // The same for a number that may be left out: an empty value leaves it unset.
  template <class T>
  void AddInt(std::string flag, std::string valueName, std::string description, std::optional<T>* target, T min, T max,
              std::string_view what = "a whole number") {
    AddNumber(std::move(flag), std::move(valueName), std::move(description),
              fmt::format("{} from {} to {}", what, min, max), [target, min, max](std::string_view text) {
                if (text.empty()) return true;
                auto n = ParseWholeNumber(text, min, max);
                if (n) *target = *n;
                return n.has_value();
              });
  }

  // False with error() set on an unknown flag, a missing value, a stray
  // argument or a bad number. --help anywhere wins over mistakes.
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
    // A number instead: what it takes, and how its text is taken in.
    std::string expected = {};
    std::function<bool(std::string_view)> take = {};
    std::optional<std::string> given = {};     // the number's text, the last one given
    std::vector<std::string>* list = nullptr;  // a repeatable flag instead
  };
  void AddNumber(std::string flag, std::string valueName, std::string description, std::string expected,
                 std::function<bool(std::string_view)> take);
  Flag* Find(const std::string& name);

  std::string command_;
  std::vector<Flag> flags_;
  bool help_ = false;
  std::string error_;
};

}  // namespace app
