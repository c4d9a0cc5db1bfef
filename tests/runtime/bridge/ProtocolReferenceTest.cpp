/*
 * Holds docs/protocol.md and the runtime's own tables against each other in both directions. The
 * first two tests walk the tables and look each name up in the document, the second also checking
 * that the handler exists on a live object in its scene. The last test starts from the document's
 * table and looks its entries up in the host-facing list. Each test reads the document afresh from
 * a path relative to the test assets.
 */
#include <gtest/gtest.h>

#include <tests/support/StudioRuntime.h>

#include <runtime/bridge/HostFacing.h>
#include <runtime/bridge/HostMethods.h>
#include <runtime/common/PrefKeys.h>
#include <runtime/dispatch/CommandRow.h>
#include <runtime/dispatch/Item.h>

#include <engine/core/Engine.h>
#include <engine/core/GameObject.h>
#include <engine/core/SceneManager.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace {

// A file that cannot be opened yields an empty string rather than an error, so callers have to
// notice that themselves.
std::string Reference() {
  std::ifstream in(std::string(VSTUDIO_TEST_ASSETS) + "/../docs/protocol.md");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Names stand in backticks in the reference, so `TVPosition_X` does not pass for `TVPosition_XY`.
bool Names(const std::string& reference, std::string_view name) {
  return reference.find("`" + std::string(name) + "`") != std::string::npos;
}

// The table names an object and a method but no component, so a match on any one component is
// enough.
bool HasHandler(const engine::GameObject& object, std::string_view method) {
  for (const auto& component : object.components())
    if (component->HandlerTableOf().Find(method)) return true;
  return false;
}

TEST(ProtocolReference, NamesEveryHostCallCommandCodeAndItemKey) {
  const std::string reference = Reference();
  // Stops here so that a missing document gives one failure instead of one for every name.
  ASSERT_FALSE(reference.empty()) << "docs/protocol.md is missing";
  for (const char* method : runtime::kHostMethods) EXPECT_TRUE(Names(reference, method)) << method;
  for (const runtime::CommandRow& row : runtime::CommandRows()) {
    EXPECT_TRUE(Names(reference, row.code)) << row.code;
    for (const runtime::CommandStep& step : row.steps) {
      // Steps without a field member are skipped, so their targets need no mention in the
      // document.
      if (!step.field.member) continue;
      EXPECT_TRUE(Names(reference, step.target.message)) << row.code << " " << step.target.message;
      EXPECT_TRUE(Names(reference, step.target.object)) << row.code << " " << step.target.object;
      if (step.several.object) {
        EXPECT_TRUE(Names(reference, step.several.message)) << step.several.message;
      }
    }
  }
  for (const char* key : runtime::Item::Keys()) EXPECT_TRUE(Names(reference, key)) << key;
}

TEST(ProtocolReference, NamesEveryHostFacingHandlerAndEachIsInItsScene) {
  const std::string reference = Reference();
  testsupport::StudioRuntime s;
  s.InstallAll();
  s.SetStudioType(runtime::kStudioType3D);
  for (const char* scene : {"Loading", "Studio"}) {
    SCOPED_TRACE(scene);
    // The string_view makes this compare text; two plain char pointers would be compared by
    // address. A failed load ends the test, so no handler is looked up in the wrong scene.
    ASSERT_TRUE(std::string_view(scene) == "Studio" ? s.EnterStudio() : s.engine().scenes().LoadScene(scene));
    for (const runtime::HostFacingHandler& h : runtime::kHostFacingHandlers) {
      // A handler listed for some other scene is checked only once that scene joins the loop
      // above.
      if (h.scene != scene) continue;
      SCOPED_TRACE(std::string(h.object) + "." + std::string(h.method));
      EXPECT_TRUE(Names(reference, h.object));
      EXPECT_TRUE(Names(reference, h.method));
      const engine::GameObject* object = s.engine().Find(h.object);
      ASSERT_NE(object, nullptr) << "no active object of that name";
      EXPECT_TRUE(HasHandler(*object, h.method));
    }
  }
}

// The reference's table of messages offers nothing the runtime does not list as host-facing.
TEST(ProtocolReference, OffersOnlyHostFacingHandlers) {
  const std::string reference = Reference();
  const auto from = reference.find("## Other messages a host may send");
  ASSERT_NE(from, std::string::npos);
  // The search starts one past the heading to find the next one. If this is the last section, find
  // returns npos, and the oversized count makes substr run to the end of the text.
  const std::string table = reference.substr(from, reference.find("\n## ", from + 1) - from);

  std::set<std::pair<std::string, std::string>> listed;
  for (const runtime::HostFacingHandler& h : runtime::kHostFacingHandlers)
    listed.emplace(std::string(h.object), std::string(h.method));

  // A row such as "| `A` | `b`, `c` |" gives the object A and the text "`b`, `c`", from which the
  // second pattern takes b and c. Rows whose first cell is not in backticks, such as a header, do
  // not match.
  const std::regex row(R"(\n\| `([^`]+)` \| ([^|]+) \|)");
  const std::regex name(R"(`([^`]+)`)");
  std::size_t rows = 0;
  for (auto r = std::sregex_iterator(table.begin(), table.end(), row); r != std::sregex_iterator(); ++r, ++rows) {
    const std::string object = (*r)[1];
    const std::string methods = (*r)[2];
    for (auto m = std::sregex_iterator(methods.begin(), methods.end(), name); m != std::sregex_iterator(); ++m)
      EXPECT_TRUE(listed.count({object, (*m)[1]})) << object << "." << (*m)[1];
  }
  // Without this, a changed table layout would match no rows and the loop would pass unnoticed. A
  // row can hold several methods, hence the division: 9 listed pairs ask for at least 3 rows.
  EXPECT_GE(rows, listed.size() / 3) << "the table was not read";
}

}  // namespace
