/*
 * Reads a demo script from JSON into a DemoScript, refusing unknown keys and bad values before
 * anything runs. The parsing helpers report a problem by throwing ScriptError, and ParseDemoScript
 * turns that into nullopt and a message, so it does not reach callers. Steps come out sorted by
 * time with the exit kept apart. Placeholders survive parsing: LaunchText and FillBackend fill
 * them in later, when the data folder and the backend's address are known.
 */
#include <app/demo/DemoScript.h>

#include <app/host/InboundDispatcher.h>
#include <app/protocol/HostProtocol.h>

#include <platform/fs/FileSystem.h>
#include <platform/json/Json.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace app {
namespace {

using nlohmann::json;

// Replaced in the launch JSON only; the backend one is replaced in step arguments only.
constexpr std::string_view kDataDirPlaceholder = "{dataDir}";
constexpr std::string_view kBackendPlaceholder = "{backend}";

// Not a std::exception, so ParseDemoScript can tell it from library errors and pass its finished
// sentence on unchanged.
struct ScriptError {
  std::string text;
};

[[noreturn]] void Fail(std::string text) { throw ScriptError{std::move(text)}; }

// Without this a misspelt optional key would be ignored: "startTimeOut" would leave the default
// limit in force without a word.
void RejectUnknownKeys(const json& object, std::initializer_list<std::string_view> known, std::string_view where) {
  for (const auto& [key, value] : object.items()) {
    if (std::find(known.begin(), known.end(), key) == known.end()) {
      std::string list;
      for (std::string_view k : known) list += (list.empty() ? "" : ", ") + std::string(k);
      Fail(fmt::format("{} has unknown key '{}'; expected {}.", where, key, list));
    }
  }
}

// A missing key takes the fallback; with nullopt as fallback the key is required.
double Seconds(const json& object, const char* key, std::string_view where, std::optional<double> fallback) {
  auto it = object.find(key);
  if (it == object.end()) {
    if (fallback) return *fallback;
    Fail(fmt::format("{} needs a number '{}' (seconds).", where, key));
  }
  // The type is tested first because get<double> throws on a value such as a string.
  if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < 0) {
    Fail(fmt::format("{} key '{}' must be a number of seconds, 0 or more.", where, key));
  }
  return it->get<double>();
}

std::string Text(const json& object, const char* key, std::string_view where) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    Fail(fmt::format("{} needs a non-empty string '{}'.", where, key));
  }
  return it->get<std::string>();
}

DemoStep ParseStep(const json& node, const std::string& where) {
  if (!node.is_object()) Fail(fmt::format("{} must be an object.", where));
  RejectUnknownKeys(node, {"at", "object", "method", "arg", "input", "show"}, where);
  DemoStep step;
  step.at = Seconds(node, "at", where, std::nullopt);
  if (node.contains("input") || node.contains("show")) {
    // The three kinds exclude each other, which lets the loop tell them apart by which string is
    // filled.
    if (node.contains("object") || node.contains("method") || (node.contains("input") && node.contains("show")))
      Fail(fmt::format("{} is a message, an input line or a show step, not several.", where));
    if (node.contains("show")) {
      step.show = Text(node, "show", where);
      return step;
    }
    const json& input = node["input"];
    // Checked now, so a bad line stops the demo before it starts.
    ParseOutcome parsed = ParseInboundLine(input.is_object() ? platform::json::Dump(input) : "");
    // A value that is not an object was parsed as empty text above; the first test refuses it
    // whatever that gave.
    if (!input.is_object() || !parsed.line || !ToEngineInput(*parsed.line))
      Fail(fmt::format("{} 'input' must be an input line of the host protocol{}.", where,
                       parsed.error.empty() ? "" : ": " + parsed.error));
    step.input = platform::json::Dump(input);
    return step;
  }
  step.object = Text(node, "object", where);
  step.method = Text(node, "method", where);
  // A number stays a number, a string goes as it is, and any other value is sent as its JSON text,
  // so true becomes the text "true". Without 'arg' the step keeps its default argument.
  if (auto it = node.find("arg"); it != node.end()) {
    if (it->is_number()) {
      // The argument is a single-precision float, whose largest value is about 3.4e38, so 1e39 is
      // refused instead of becoming infinity.
      auto number = NumberArg(*it);
      if (!number) Fail(fmt::format("{} 'arg' is a number beyond single precision.", where));
      step.arg = *number;
    } else {
      step.arg = it->is_string() ? it->get<std::string>() : platform::json::Dump(*it);
    }
  }
  return step;
}

DemoScript ParseScript(const json& root, const std::string& source) {
  std::string where = fmt::format("Demo script '{}'", source);
  if (!root.is_object()) Fail(where + " must be a JSON object.");
  RejectUnknownKeys(root, {"launch", "steps", "exit", "awakeTimeout", "startTimeout", "exitTimeout", "settings"},
                    where);
  DemoScript script;
  auto launch = root.find("launch");
  if (launch == root.end() || !launch->is_object()) Fail(where + " needs an object 'launch' (the launch JSON).");
  script.launch = *launch;
  if (auto settings = root.find("settings"); settings != root.end()) {
    if (!settings->is_object()) Fail(where + " key 'settings' must be an object of config file keys.");
    script.settings = *settings;
  }
  if (auto steps = root.find("steps"); steps != root.end()) {
    if (!steps->is_array()) Fail(where + " key 'steps' must be an array.");
    for (size_t i = 0; i < steps->size(); ++i) {
      // Numbered from 1 in file order, before the sort, so a message points to the step as its
      // writer counts it.
      script.steps.push_back(ParseStep((*steps)[i], fmt::format("{} step {}", where, i + 1)));
    }
  }
  // The loop looks only at the next unsent step, so the order must follow the times. The stable
  // sort keeps steps with equal times in file order.
  std::stable_sort(script.steps.begin(), script.steps.end(),
                   [](const DemoStep& a, const DemoStep& b) { return a.at < b.at; });
  auto exit = root.find("exit");
  if (exit == root.end()) Fail(where + " needs an 'exit' step (the exit button press).");
  script.exit = ParseStep(*exit, where + " exit");
  if (!script.exit.input.empty() || !script.exit.show.empty())
    Fail(where + " exit must be a message (the exit button press).");
  // Equal times are allowed: with a last step at 12 s, an exit at 12 passes and one at 11.5 is
  // refused. back() is the latest step only because of the sort above.
  if (!script.steps.empty() && script.exit.at < script.steps.back().at) {
    Fail(fmt::format("{} exit comes at {} s, before its last step at {} s.", where, script.exit.at,
                     script.steps.back().at));
  }
  // The limits already in the new DemoScript serve as fallbacks, so an absent key leaves them
  // unchanged.
  script.awakeTimeout = Seconds(root, "awakeTimeout", where, script.awakeTimeout);
  script.startTimeout = Seconds(root, "startTimeout", where, script.startTimeout);
  script.exitTimeout = Seconds(root, "exitTimeout", where, script.exitTimeout);
  return script;
}

void Replace(std::string& text, std::string_view placeholder, const std::string& value) {
  // The search goes on behind the inserted value, so a value that itself contains the placeholder
  // is not expanded again and the loop ends. With "/tmp/x" put in at 0, it continues at 6.
  for (size_t at = 0; (at = text.find(placeholder, at)) != std::string::npos; at += value.size())
    text.replace(at, placeholder.size(), value);
}

// Goes down through arrays and objects and changes string values only; object keys, numbers and
// booleans stay as they are.
void FillPlaceholders(json& value, const std::string& dataDir) {
  if (value.is_string()) {
    std::string text = value.get<std::string>();
    Replace(text, kDataDirPlaceholder, dataDir);
    value = text;
  } else if (value.is_structured()) {
    for (auto& item : value) FillPlaceholders(item, dataDir);
  }
}

}  // namespace

std::optional<DemoScript> ParseDemoScript(std::string_view text, const std::string& source, std::string* error) {
  auto parsed = platform::json::Parse(text);
  if (!parsed) {
    if (error) *error = fmt::format("Demo script '{}' is not valid JSON.", source);
    return std::nullopt;
  }
  json& root = *parsed;
  try {
    return ParseScript(root, source);
  } catch (const ScriptError& e) {
    if (error) *error = e.text;
  } catch (const std::exception& e) {
    if (error) *error = fmt::format("Demo script '{}' could not be read: {}", source, e.what());
  }
  return std::nullopt;
}

std::optional<DemoScript> ReadDemoScript(const std::string& path, std::string* error) {
  auto text = platform::fs::ReadFile(path);
  if (!text) {
    if (error) *error = fmt::format("Demo script '{}' could not be read; pass --script FILE.", path);
    return std::nullopt;
  }
  return ParseDemoScript(*text, path, error);
}

std::string LaunchText(const DemoScript& script, const std::string& dataDir) {
  // Works on a copy, so the script keeps its placeholders and can be filled again for another
  // folder.
  json launch = script.launch;
  FillPlaceholders(launch, dataDir);
  return platform::json::Dump(launch);
}

void FillBackend(DemoScript& script, const std::string& backendUrl) {
  // Number arguments hold no text and are skipped. A JSON argument became text in ParseStep, so a
  // placeholder nested inside one is replaced too.
  for (DemoStep& step : script.steps)
    if (auto* text = std::get_if<std::string>(&step.arg)) Replace(*text, kBackendPlaceholder, backendUrl);
}

}  // namespace app
