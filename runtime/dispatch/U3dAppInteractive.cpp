/*
 * Receives a command list as JSON text and carries its fields to scene objects as messages.
 * GetText parses the list and passes each item to Route, which finds the table row for the item's
 * code and the studio type read in Awake, then runs its steps. Step converts one field and Send
 * delivers it. A false result travels back up and ends the list, so items and steps run strictly
 * in order and what was sent before a failure stays in effect.
 */
#include <runtime/dispatch/U3dAppInteractive.h>

#include <runtime/common/PrefKeys.h>
#include <runtime/common/RuntimeContext.h>
#include <runtime/dispatch/ItemList.h>

#include <engine/core/Engine.h>

#include <charconv>
#include <climits>
#include <limits>
#include <string_view>

namespace runtime {

namespace {

constexpr std::string_view kFullWidthComma = "，";

bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsWhiteSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsWhiteSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal integer: optional sign, digits, white space around.
std::optional<int> ParseInteger(std::string_view text) {
  std::string_view s = Trim(text);
  bool negative = !s.empty() && s.front() == '-';
  // One sign at most is removed; a second one, as in "--5", fails the digit check below.
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  long long value = 0;
  for (char c : s) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
    // Stopping here keeps long digit strings from overflowing value. The extra 1 lets 2147483648
    // through until the sign is applied: "-2147483648" is INT_MIN and passes, the positive form
    // fails the range check below.
    if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return std::nullopt;
  return static_cast<int>(value);
}

// A decimal number: optional sign, digits with an optional fraction, an
// optional exponent, white space around.
std::optional<double> ParseNumber(std::string_view text) {
  std::string_view s = Trim(text);
  bool negative = !s.empty() && s.front() == '-';
  // from_chars accepts no leading plus, so the sign is taken off here and applied at the end.
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  // from_chars would also take "inf" and "nan"; only digits may start here.
  if (s.empty() || !(IsDigit(s.front()) || (s.front() == '.' && s.size() > 1 && IsDigit(s[1])))) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  // The whole text must be consumed: "12px" stops at "p" and is refused, as is "1e999", which is
  // out of range for a double.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return negative ? -value : value;
}

// Out-of-range doubles do not convert to float defined; they become an
// infinity of their sign, which the receiving handler can refuse.
float ToFloat(double x) {
  // For example "1e39" fits a double but not a float, so it arrives as infinity.
  if (x > static_cast<double>(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
  if (x < -static_cast<double>(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(x);
}

// Blank for the banner's event word: absent, empty, or one or two spaces.
bool IsBlank(const std::optional<std::string>& s) { return !s || *s == "" || *s == " " || *s == "  "; }

// Either comma counts, and the full-width one is several bytes in UTF-8, hence the substring
// search. Even "a.png," counts as several.
bool HasSeveralImages(const std::string& images) {
  return images.find(',') != std::string::npos || images.find(kFullWidthComma) != std::string::npos;
}

}  // namespace

// Routing uses this copy, so a later change of the preference does not affect it.
void U3dAppInteractive::Awake() { type = Context(*this).prefs.GetString(kStudioType); }

void U3dAppInteractive::Start() {
  std::string w = std::to_string(engine().screenWidth());
  std::string h = std::to_string(engine().screenHeight());
  Log("当前窗口的分辨率为：" + w + "X" + h);
  Log("当前屏幕的分辨率为：" + w + " x " + h + " @ 60Hz");
}

// Items are handled one by one, without a check of the whole list first. If the second of three
// fails, the first has already taken effect and the third is not looked at.
void U3dAppInteractive::GetText(const std::string& json) {
  Log("这是刚传入的json字符串数据" + json);
  std::string error;
  auto list = ItemList::Parse(json, &error);
  if (!list) {
    LogError("Commands not handled: " + error + ".");
    return;
  }
  Log("这是转换后的tt里面的json数据" + list->ToJson());
  for (std::size_t i = 0; i < list->Items.size(); ++i) {
    const Item& item = list->Items[i];
    if (!item.problem.empty()) {
      LogError("Command " + std::to_string(i + 1) + " not handled: " + item.problem +
               "; the rest of the list is skipped.");
      return;
    }
    if (!Route(item)) {
      LogError("Command " + std::to_string(i + 1) + " failed; the rest of the list is skipped.");
      return;
    }
  }
}

// False means a step failed and the list must stop; an item without a matching row returns true,
// so the list goes on.
bool U3dAppInteractive::Route(const Item& item) {
  const std::string code = item.code.value_or("");
  Log("item.code: " + code);
  Log("type: " + type);
  const CommandRow* row = FindCommandRow(code, type);
  if (!row) {
    // A known code outside its studio type is expected and stays quiet.
    if (!IsKnownCommandCode(code))
      LogError(item.code ? "The command code '" + code + "' is not known; the item is skipped."
                         : std::string("A command without \"code\" is skipped."));
    return true;
  }
  for (const CommandLine& line : row->log) {
    if (!line.text) continue;
    std::string text = line.text;
    if (line.value) text += (item.*line.value).value_or("");
    if (line.withType) text += type;
    Log(text);
  }
  // Unused slots have a null member and are passed over. The first failing step ends the row.
  for (const CommandStep& step : row->steps)
    if (step.field.member && !Step(step, code, item)) return false;
  return true;
}

bool U3dAppInteractive::Step(const CommandStep& step, const std::string& code, const Item& item) {
  const std::optional<std::string>& value = item.*step.field.member;
  // An absent field counts as success. Without skipBlank an empty string is still a value: a font
  // of "" goes on to ParseInteger and fails the step.
  if (step.skipBlank ? IsBlank(value) : !value) return true;
  CommandTarget target = step.target;
  if (step.several.object) {
    // The images step has its own value here, so only the event word can arrive without images to
    // choose by.
    if (!item.images) {
      LogError("A " + code + " command with the " + step.field.what + " '" + *value +
               "' needs \"images\" to tell the carousel from the single image.");
      return false;
    }
    // "a.png,b.png" goes to the several target, "a.png" stays with the single one.
    if (HasSeveralImages(*item.images)) target = step.several;
  }
  if (step.note) Log(step.note + *value);
  switch (step.field.convert) {
    case Convert::Text: return Send(target.object, target.message, *value);
    case Convert::Integer:
      if (auto n = ParseInteger(*value)) return Send(target.object, target.message, *n);
      LogError(std::string("The ") + step.field.what + " '" + *value + "' for " + target.message +
               " is not a whole number.");
      return false;
    case Convert::Number:
      if (auto x = ParseNumber(*value)) return Send(target.object, target.message, ToFloat(*x));
      LogError(std::string("The ") + step.field.what + " '" + *value + "' for " + target.message + " is not a number.");
      return false;
  }
  // Each enumerator returns above; this covers a value outside the enum.
  return false;
}

// True means the object was found and the message handed to it, not that a handler acted on it.
bool U3dAppInteractive::Send(const char* object, const char* message, const engine::Arg& arg) {
  engine::GameObject* target = engine().Find(object);
  if (!target) {
    LogError(std::string("The object '") + object + "' for " + message + " is missing from the studio or inactive.");
    return false;
  }
  target->SendMessage(message, arg);
  return true;
}

// Senders address the method by this string, so it must stay the same even if the method is
// renamed.
void U3dAppInteractive::Bind(engine::Handlers<U3dAppInteractive>& h) { h.Add("GetText", &U3dAppInteractive::GetText); }

}  // namespace runtime
