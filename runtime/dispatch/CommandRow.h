#pragma once
// The routing table of host commands, one row per command code: the studio
// type it applies to, the lines it logs, and the steps that carry the item's
// fields to scene objects, in the order they are sent. A new command is one
// row in CommandRow.cpp; U3dAppInteractive runs the rows and nothing else
// knows them.

#include <runtime/dispatch/Item.h>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace runtime {

using ItemMember = std::optional<std::string> Item::*;

// How a field's text becomes the message's argument.
enum class Convert { Text, Integer, Number };

struct CommandField {
  ItemMember member = nullptr;
  const char* what = nullptr;  // names the field in error lines: "font size"
  Convert convert = Convert::Text;
};

struct CommandTarget {
  const char* object = nullptr;
  const char* message = nullptr;
};

struct CommandStep {
  CommandField field;  // the step runs when the field is present
  CommandTarget target;
  // Set where the images pick the target: `several` when "images" holds
  // more than one, `target` when it holds one.
  CommandTarget several = {};
  bool skipBlank = false;      // a blank value (absent, "", " " or "  ") sends nothing either
  const char* note = nullptr;  // logged, followed by the value, before the message
};

// A line logged when the row applies, before its steps.
struct CommandLine {
  const char* text = nullptr;  // nullptr: no line
  ItemMember value = nullptr;  // followed by this field's value (empty when absent)
  bool withType = false;       // followed by the studio type
};

struct CommandRow {
  static constexpr std::size_t kMaxSteps = 6;

  std::string_view code;
  const char* studioType = nullptr;  // nullptr: every studio type
  std::array<CommandLine, 2> log = {};
  std::array<CommandStep, kMaxSteps> steps = {};  // unused ones have no field
};

// The row for a command code in a studio of the given type; nullptr when the
// code has none there.
[[nodiscard]] const CommandRow* FindCommandRow(std::string_view code, std::string_view studioType);

// Every row, in table order; a code appears once per studio type it has a row for.
[[nodiscard]] std::span<const CommandRow> CommandRows();

// Whether the code has a row in some studio type.
[[nodiscard]] bool IsKnownCommandCode(std::string_view code);

}  // namespace runtime
