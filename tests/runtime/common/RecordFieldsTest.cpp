/*
 * Checks the table-driven reading of JSON objects into structs. Small sample structs each have a
 * table pairing a key with a reader for one member, and tables nest through the readers for
 * records and lists. ReadRecord walks such a table over parsed JSON and reports the path of a
 * missing required record; ParseRecord starts from text and reports a readable error. A value of
 * the wrong type leaves an optional member unset, while a required record that is missing fails
 * the whole read.
 */
#include <runtime/common/RecordFields.h>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace runtime;

struct Leaf {
  OptString name;
};

// Has one member for each kind of optional reader: text, integer, record and list of records.
struct Sample {
  OptString text;
  OptInt number;
  std::optional<Leaf> leaf;
  std::optional<std::vector<Leaf>> leaves;
};

// The member is a plain value and not an optional, so it has no way to be absent and its table
// reads it with Required.
struct Inner {
  Leaf leaf;
};

struct Outer {
  Inner inner;
  std::optional<Inner> maybe;
};

// The tables are template arguments of the readers that nest them, so they must be constants with
// static storage and be declared before the tables that use them.
constexpr RecordField<Leaf> kLeafFields[] = {{"name", AsString<&Leaf::name>}};

constexpr RecordField<Sample> kSampleFields[] = {
    {"text", AsString<&Sample::text>},
    {"number", AsInt<&Sample::number>},
    {"leaf", AsRecord<&Sample::leaf, kLeafFields>},
    {"leaves", AsRecords<&Sample::leaves, kLeafFields>},
};

constexpr RecordField<Inner> kInnerFields[] = {{"leaf", Required<&Inner::leaf, kLeafFields>}};

// Both members share one table. Only the reader decides whether a missing record is an error
// (`inner`) or leaves the member unset (`maybe`).
constexpr RecordField<Outer> kOuterFields[] = {
    {"inner", Required<&Outer::inner, kInnerFields>},
    {"maybe", AsRecord<&Outer::maybe, kInnerFields>},
};

// One JSON value under every key of Sample, and what each kind of field makes of it.
struct ValueCase {
  const char* value;  // nullptr: the keys are absent
  OptString asString;
  OptInt asInt;
  bool asRecord;
  // The expected list length: nullopt means no list was read, 0 that an empty one was.
  std::optional<std::size_t> asRecords;
};

TEST(RecordFields, EachKindTakesOnlyItsOwnTypeOfValue) {
  // The largest 64-bit signed integer, 9223372036854775807. The case one above it must read as no
  // number instead of wrapping round.
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  const ValueCase cases[] = {
      {nullptr, std::nullopt, std::nullopt, false, std::nullopt},
      {"null", std::nullopt, std::nullopt, false, std::nullopt},
      {R"("x")", "x", std::nullopt, false, std::nullopt},
      {R"("")", "", std::nullopt, false, std::nullopt},
      {R"("null")", "null", std::nullopt, false, std::nullopt},  // whether it counts is the caller's test
      {R"("12")", "12", std::nullopt, false, std::nullopt},      // a number as text is no number
      {"12", std::nullopt, 12, false, std::nullopt},             // nor a number a text
      {"-7", std::nullopt, -7, false, std::nullopt},
      {"9223372036854775807", std::nullopt, kMax, false, std::nullopt},
      {"9223372036854775808", std::nullopt, std::nullopt, false, std::nullopt},
      {"1.5", std::nullopt, std::nullopt, false, std::nullopt},
      {"1.0", std::nullopt, std::nullopt, false, std::nullopt},
      {"true", std::nullopt, std::nullopt, false, std::nullopt},
      {"{}", std::nullopt, std::nullopt, true, std::nullopt},
      {R"({"name": "n"})", std::nullopt, std::nullopt, true, std::nullopt},
      {"[]", std::nullopt, std::nullopt, false, 0},
      {R"([{"name": "a"}, 3, null, "b"])", std::nullopt, std::nullopt, false, 4},
  };
  for (const ValueCase& c : cases) {
    nlohmann::json object = nlohmann::json::object();
    // The same value goes under all four keys, so one case shows which reader accepts it and that
    // the other three ignore it.
    if (c.value)
      for (const char* key : {"text", "number", "leaf", "leaves"}) object[key] = nlohmann::json::parse(c.value);
    std::string missing;
    auto record = ReadRecord(object, kSampleFields, &missing);
    const char* label = c.value ? c.value : "(absent)";
    ASSERT_TRUE(record) << label;
    EXPECT_EQ(record->text, c.asString) << label;
    EXPECT_EQ(record->number, c.asInt) << label;
    EXPECT_EQ(record->leaf.has_value(), c.asRecord) << label;
    EXPECT_EQ(record->leaves ? std::optional<std::size_t>(record->leaves->size()) : std::nullopt, c.asRecords) << label;
    // Sample has no required member, so even a value of the wrong type is never reported as
    // missing.
    EXPECT_TRUE(missing.empty()) << label;
  }
}

TEST(RecordFields, KeysMatchExactlyAndListsKeepTheirOrderWithEmptyItemsForNonObjects) {
  auto record = ReadRecord(nlohmann::json::parse(R"({"Text": "x", "text ": "y", "extra": 1, "leaf": {"Name": "n"},
                                                     "leaves": [{"name": "a"}, 3, {"name": null}, {"name": "b"}]})"),
                           kSampleFields);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->text, std::nullopt);
  ASSERT_TRUE(record->leaf);
  EXPECT_EQ(record->leaf->name, std::nullopt);
  ASSERT_TRUE(record->leaves);
  // The 3 still takes a place, as a Leaf without a name, so positions in the result match
  // positions in the JSON.
  ASSERT_EQ(record->leaves->size(), 4u);
  EXPECT_EQ((*record->leaves)[0].name, "a");
  EXPECT_EQ((*record->leaves)[1].name, std::nullopt);
  EXPECT_EQ((*record->leaves)[2].name, std::nullopt);
  EXPECT_EQ((*record->leaves)[3].name, "b");

  // A value that is no object has none of the keys.
  auto fromArray = ReadRecord(nlohmann::json::parse(R"([{"text": "x"}])"), kSampleFields);
  ASSERT_TRUE(fromArray);
  EXPECT_EQ(fromArray->text, std::nullopt);
  EXPECT_FALSE(fromArray->leaves);
}

// The path joins the keys from the outside in: with "inner" present but its leaf absent the name
// is "inner.leaf". A null "maybe" counts as absent and passes, but an empty object there is a
// given record lacking its leaf.
TEST(RecordFields, AMissingRequiredRecordFailsTheWholeRecordAndIsNamedByItsPath) {
  const struct {
    const char* text;
    const char* missing;  // nullptr: the record reads
  } cases[] = {
      {R"({"inner": {"leaf": {}}})", nullptr},
      {R"({"inner": {"leaf": {"name": 1}}, "maybe": null})", nullptr},
      {R"({})", "inner"},
      {R"({"inner": null})", "inner"},
      {R"({"inner": []})", "inner"},
      {R"({"inner": {}})", "inner.leaf"},
      {R"({"inner": {"leaf": "x"}})", "inner.leaf"},
      {R"({"inner": {"leaf": {}}, "maybe": {}})", "maybe.leaf"},  // an optional record must be whole if given
  };
  for (const auto& c : cases) {
    std::string missing;
    auto record = ReadRecord(nlohmann::json::parse(c.text), kOuterFields, &missing);
    EXPECT_EQ(record.has_value(), c.missing == nullptr) << c.text;
    EXPECT_EQ(missing, c.missing ? c.missing : "") << c.text;
  }
}

// Every input holds the marker SECRET, as a value or as a key, so any error that quoted its input
// would be caught.
TEST(RecordFields, ParsingNamesWhatIsWrongWithoutQuotingTheText) {
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {R"({"inner": {"leaf": {"name": "SECRET-x")", "the record does not parse: "},
      {R"(["SECRET-x"])", "the record is not a JSON object"},
      {R"("SECRET-x")", "the record is not a JSON object"},
      {R"({"inner": {"SECRET-x": 1}})", "the record has no \"inner.leaf\" object"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseRecord(c.text, kOuterFields, "the record", &error)) << c.text;
    // Matches only the start of the message, since after "does not parse: " comes detail that the
    // test does not fix.
    EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
    EXPECT_EQ(error.find("SECRET"), std::string::npos) << error;
  }
  // A caller that does not want the reason may pass nullptr.
  EXPECT_FALSE(ParseRecord("[]", kOuterFields, "the record", nullptr));
  std::string error;
  auto record = ParseRecord(R"({"inner": {"leaf": {"name": "n"}}})", kOuterFields, "the record", &error);
  ASSERT_TRUE(record) << error;
  EXPECT_EQ(record->inner.leaf.name, "n");
  EXPECT_TRUE(error.empty());
}

}  // namespace
