/*
 * Turns one --fault text into a path and a filled fault. The text is cut at its first colon and
 * the rest read part by part between commas, each name looked up in a table that gives the field
 * to set and its range. The result is built aside and moved to *out only when the whole text is
 * sound, so a failure leaves *out as it was.
 */
#include <app/backend/FaultFlag.h>

#include <app/common/WholeNumber.h>

#include <fmt/format.h>

namespace app {
namespace {

constexpr int kMaxDelayMs = 600000;
constexpr int kMaxBytes = 1 << 30;
constexpr int kMaxTimes = 1000000;

struct Kind {
  std::string_view name;
  int backend::Fault::*member;  // nullptr: drop, which takes no value
  int min, max;
};

constexpr Kind kKinds[] = {
    {"status", &backend::Fault::status, 100, 599},
    {"delay", &backend::Fault::delayMs, 0, kMaxDelayMs},
    {"truncate", &backend::Fault::truncateTo, 0, kMaxBytes},
    {"times", &backend::Fault::times, 1, kMaxTimes},
    {"drop", nullptr, 0, 0},
};

}  // namespace

bool ParseFaultFlag(std::string_view text, FaultFlag* out, std::string* error) {
  const auto fail = [&](std::string why) {
    *error =
        fmt::format("--fault '{}': {}; the form is PATH:status=CODE,delay=MS,drop,truncate=BYTES,times=N.", text, why);
    return false;
  };
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || text[0] != '/')
    return fail("it starts with a path such as /files, followed by ':'");
  FaultFlag parsed;
  parsed.path = std::string(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);
  if (rest.empty()) return fail("it names no fault");
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view part = rest.substr(0, comma);
    // "status=503,times=2" gives the part "status=503" and leaves "times=2"; after the last part
    // the rest is empty and the loop ends. Two commas in a row give an empty name, which is
    // refused as no fault.
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    const std::size_t eq = part.find('=');
    const std::string_view name = part.substr(0, eq);
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds)
      if (k.name == name) kind = &k;
    if (!kind) return fail(fmt::format("'{}' is not a fault", name));
    if (!kind->member) {
      if (eq != std::string_view::npos) return fail("drop takes no value");
      parsed.fault.dropConnection = true;
      continue;
    }
    const auto value =
        eq == std::string_view::npos ? std::nullopt : ParseWholeNumber(part.substr(eq + 1), kind->min, kind->max);
    if (!value) return fail(fmt::format("{} takes a whole number from {} to {}", name, kind->min, kind->max));
    // Writes to the field the table row points at; a name given twice keeps its last value.
    parsed.fault.*kind->member = *value;
  }
  *out = std::move(parsed);
  return true;
}

}  // namespace app
