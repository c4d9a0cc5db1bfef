/*
 * Keeps a command's table of options and fills the caller's variables from the argument words. The
 * Add methods store pointers to those variables, which must still exist when Parse runs; Help
 * prints the same table. Switches, texts and lists are stored as they are met, numbers only after
 * the whole line proved sound. The first mistake is the one reported.
 */
#include <app/common/FlagParser.h>

#include <algorithm>

#include <fmt/format.h>

namespace app {

void FlagParser::Add(std::string flag, std::string valueName, std::string description, std::string* target) {
  flags_.push_back({std::move(flag), std::move(valueName), std::move(description), target});
}

void FlagParser::AddList(std::string flag, std::string valueName, std::string description,
                         std::vector<std::string>* target) {
  Flag added{std::move(flag), std::move(valueName), std::move(description), nullptr};
  added.list = target;
  flags_.push_back(std::move(added));
}

void FlagParser::AddSwitch(std::string flag, std::string description, bool* target) {
  flags_.push_back({std::move(flag), "", std::move(description), nullptr, target});
}

// `take` judges the text of the number: Parse calls it after its walk and, on false, names
// `expected` in the error.
void FlagParser::AddNumber(std::string flag, std::string valueName, std::string description, std::string expected,
                           std::function<bool(std::string_view)> take) {
  flags_.push_back({std::move(flag), std::move(valueName), std::move(description), nullptr, nullptr,
                    std::move(expected), std::move(take), std::nullopt});
}

FlagParser::Flag* FlagParser::Find(const std::string& name) {
  for (Flag& flag : flags_) {
    if (flag.name == name) return &flag;
  }
  return nullptr;
}

bool FlagParser::Parse(const std::vector<std::string>& args) {
  help_ = false;
  error_.clear();
  // Forgets the numbers of an earlier Parse; the callers' variables keep what they hold.
  for (Flag& flag : flags_) flag.given.reset();
  auto note = [&](std::string message) {
    if (error_.empty()) error_ = fmt::format("{}; see '{} --help'.", message, command_);
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      help_ = true;
      continue;
    }
    if (!arg.starts_with("--")) {
      note(fmt::format("Unexpected argument '{}'", arg));
      continue;
    }
    size_t eq = arg.find('=');
    std::string name = arg.substr(0, eq);
    Flag* flag = Find(name);
    if (!flag) {
      note(fmt::format("Unknown option '{}'", name));
      continue;
    }
    if (flag->on) {
      if (eq != std::string::npos)
        note(fmt::format("{} takes no value", name));
      else
        *flag->on = true;
    } else if (eq != std::string::npos || (i + 1 < args.size() && !args[i + 1].starts_with("--"))) {
      // Without '=' the next word is the value, and ++i keeps the loop from reading it again as an
      // argument. "--port -5" takes "-5", but a value that begins with "--" needs the '=' form.
      std::string value = eq != std::string::npos ? arg.substr(eq + 1) : args[++i];
      if (flag->list)
        flag->list->push_back(std::move(value));
      else if (flag->take)
        flag->given = std::move(value);
      else
        *flag->target = std::move(value);
    } else {
      note(fmt::format("{} needs a value ({})", name, flag->valueName));
    }
  }
  if (help_) {
    // Help outranks mistakes, and the numbers stay unread, so a caller must ask helpRequested()
    // before it uses its variables.
    error_.clear();
    return true;
  }
  // Numbers are read once the line is known to be sound, in the order they were added.
  for (const Flag& flag : flags_) {
    if (!error_.empty()) break;
    if (flag.given && !flag.take(*flag.given))
      error_ = fmt::format("{} expects {}, got '{}'.", flag.name, flag.expected, *flag.given);
  }
  return error_.empty();
}

std::string FlagParser::Help(const std::string& usage, const std::string& about) const {
  std::string text = fmt::format("Usage: {}\n\n{}\n\nOptions:\n", usage, about);
  size_t width = std::string_view("--help").size();
  // The column fits the longest name and value: "--port N" counts 6 + 1 + 1 = 8. A switch counts
  // the space too, though it shows none.
  for (const Flag& flag : flags_) width = std::max(width, flag.name.size() + 1 + flag.valueName.size());
  for (const Flag& flag : flags_) {
    const std::string shown = flag.on ? flag.name : flag.name + " " + flag.valueName;
    text += fmt::format("  {:<{}}  {}\n", shown, width, flag.description);
  }
  text += fmt::format("  {:<{}}  {}\n", "--help", width, "show this help; also -h");
  return text;
}

}  // namespace app
