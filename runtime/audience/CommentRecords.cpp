#include <runtime/audience/CommentRecords.h>

#include <runtime/common/RecordFields.h>

#include <platform/json/Json.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace runtime {

namespace {

constexpr RecordField<Content_C> kCommentFields[] = {
    {"areaId", AsInt<&Content_C::areaId>},
    {"content", AsString<&Content_C::content>},
    {"createDate", AsString<&Content_C::createDate>},
    {"createId", AsString<&Content_C::createId>},
    {"examineStatus", AsString<&Content_C::examineStatus>},
    {"headImg", AsString<&Content_C::headImg>},
    {"id", AsInt<&Content_C::id>},
    {"isFine", AsString<&Content_C::isFine>},
    {"remark", AsString<&Content_C::remark>},
    {"sequence", AsInt<&Content_C::sequence>},
    {"status", AsString<&Content_C::status>},
    {"studioId", AsString<&Content_C::studioId>},
    {"updateDate", AsString<&Content_C::updateDate>},
    {"updateId", AsString<&Content_C::updateId>},
    {"userId", AsString<&Content_C::userId>},
    {"userName", AsString<&Content_C::userName>},
};

// The list is read apart, up to the items asked for.
constexpr RecordField<Content_B> kPageFields[] = {
    {"total", AsInt<&Content_B::total>},
};

constexpr RecordField<Content_A> kAnswerFields[] = {
    {"status", AsInt<&Content_A::status>},
    {"msg", AsString<&Content_A::msg>},
    {"count", AsInt<&Content_A::count>},
    {"data", AsRecord<&Content_A::data, kPageFields>},
};

// The DOM reading: for answers the streaming reading leaves to it (bad text,
// deep nesting, no object), whose results and reasons it defines.
std::optional<Content_A> ReadContentA(std::string_view text, std::string* error, std::size_t maxItems) {
  std::string reason;
  auto root = ParseQuietly(text, &reason);
  if (!root || !root->is_object()) {
    if (error)
      *error = root ? "the comment answer is not a JSON object" : "the comment answer does not parse: " + reason;
    return std::nullopt;
  }
  auto a = ReadRecord(*root, kAnswerFields);
  if (!a || !a->data) return a;
  namespace pj = platform::json;
  if (auto list = pj::GetArray(*pj::GetObject(*root, "data").value, "list"); list.Present()) {
    Content_B& b = *a->data;
    b.listed = list.value->size();
    b.list.emplace();
    b.list->reserve(std::min(b.listed, maxItems));
    for (std::size_t i = 0; i < b.listed && i < maxItems; ++i)
      b.list->push_back(*ReadRecord((*list.value)[i], kCommentFields));
  }
  return a;
}

constexpr std::pair<std::string_view, OptInt Content_C::*> kCommentInts[] = {
    {"areaId", &Content_C::areaId}, {"id", &Content_C::id}, {"sequence", &Content_C::sequence}};
constexpr std::pair<std::string_view, OptString Content_C::*> kCommentStrings[] = {
    {"content", &Content_C::content},   {"createDate", &Content_C::createDate},
    {"createId", &Content_C::createId}, {"examineStatus", &Content_C::examineStatus},
    {"headImg", &Content_C::headImg},   {"isFine", &Content_C::isFine},
    {"remark", &Content_C::remark},     {"status", &Content_C::status},
    {"studioId", &Content_C::studioId}, {"updateDate", &Content_C::updateDate},
    {"updateId", &Content_C::updateId}, {"userId", &Content_C::userId},
    {"userName", &Content_C::userName}};

// Reads a comment page as it streams by, into the fields the records hold,
// with no tree in between: a page is read on the frame thread every few
// frames. It reads what ReadContentA reads (a key given twice counts the
// last time, a value of another type reads as absent) and gives up, for
// ReadContentA to answer, on anything else.
class PageReader : public nlohmann::json_sax<nlohmann::json> {
  static constexpr std::size_t kItemsReserved = 64;  // items made room for at once, at most

 public:
  PageReader(std::size_t maxItems, std::size_t maxDepth) : maxItems_(maxItems), maxDepth_(maxDepth) {}
  Content_A answer;

  bool null() override { return Scalar(Kind::Other); }
  bool boolean(bool) override { return Scalar(Kind::Other); }
  bool number_integer(number_integer_t v) override {
    int_ = v;
    return Scalar(Kind::Int);
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (v > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) return Scalar(Kind::Other);
    int_ = static_cast<std::int64_t>(v);
    return Scalar(Kind::Int);
  }
  bool number_float(number_float_t, const string_t&) override { return Scalar(Kind::Other); }
  bool string(string_t& v) override {
    string_ = &v;
    return Scalar(Kind::String);
  }
  bool binary(binary_t&) override { return false; }
  bool key(string_t& k) override {
    key_ = k;
    // An item's fields are many: each key is matched once, not at its value.
    if (!stack_.empty() && stack_.back() == At::Item) {
      const std::string_view name = k;
      intField_ = nullptr;
      stringField_ = nullptr;
      for (auto& [n, member] : kCommentInts)
        if (name == n) intField_ = member;
      for (auto& [n, member] : kCommentStrings)
        if (name == n) stringField_ = member;
    }
    return true;
  }
  bool start_object(std::size_t) override { return Open(true); }
  bool start_array(std::size_t) override { return Open(false); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class At { Root, Data, List, Item, Other };
  enum class Kind { Int, String, Other };

  // A value that is no container, in the place it stands.
  bool Scalar(Kind kind) {
    if (stack_.empty()) return false;  // an answer that is no object
    switch (stack_.back()) {
      case At::Root:
        if (key_ == "status") SetInt(answer.status, kind);
        if (key_ == "count") SetInt(answer.count, kind);
        if (key_ == "msg") SetString(answer.msg, kind);
        if (key_ == "data") answer.data.reset();
        break;
      case At::Data:
        if (key_ == "total") SetInt(answer.data->total, kind);
        if (key_ == "list") ListGone();
        break;
      case At::List: Item(); break;
      case At::Item: {
        Content_C& c = answer.data->list->back();
        if (intField_) SetInt(c.*intField_, kind);
        if (stringField_) SetString(c.*stringField_, kind);
        break;
      }
      case At::Other: break;
    }
    return true;
  }

  bool Open(bool object) {
    if (stack_.size() + 1 >= maxDepth_) return false;
    if (stack_.empty()) {
      if (!object) return false;
      stack_.push_back(At::Root);
      return true;
    }
    At next = At::Other;
    switch (stack_.back()) {
      case At::Root:
        if (key_ == "status") answer.status.reset();
        if (key_ == "count") answer.count.reset();
        if (key_ == "msg") answer.msg.reset();
        if (key_ == "data") {
          answer.data.reset();
          if (object) {
            answer.data.emplace();
            next = At::Data;
          }
        }
        break;
      case At::Data:
        if (key_ == "total") answer.data->total.reset();
        if (key_ == "list") {
          ListGone();
          if (!object) {
            answer.data->list.emplace();
            answer.data->list->reserve(std::min<std::size_t>(maxItems_, kItemsReserved));
            next = At::List;
          }
        }
        break;
      case At::List:
        if (Item() && object) next = At::Item;
        break;
      case At::Item:
        Scalar(Kind::Other);  // a container where a field's value was due
        break;
      case At::Other: break;
    }
    stack_.push_back(next);
    return true;
  }

  bool Close() {
    stack_.pop_back();
    return true;
  }

  // An item of the list: kept, empty so far, while the list is within the cap.
  bool Item() {
    Content_B& b = *answer.data;
    if (b.listed++ >= maxItems_) return false;
    b.list->emplace_back();
    return true;
  }
  void ListGone() {
    answer.data->list.reset();
    answer.data->listed = 0;
  }
  void SetInt(OptInt& field, Kind kind) {
    field.reset();
    if (kind == Kind::Int) field = int_;
  }
  void SetString(OptString& field, Kind kind) {
    field.reset();
    if (kind == Kind::String) field = std::move(*string_);
  }

  std::size_t maxItems_, maxDepth_;
  std::vector<At> stack_;
  std::string key_;
  std::int64_t int_ = 0;
  string_t* string_ = nullptr;
  OptInt Content_C::*intField_ = nullptr;  // of the item key last read
  OptString Content_C::*stringField_ = nullptr;
};

}  // namespace

std::optional<Content_A> ParseContentA(std::string_view text, std::string* error, std::size_t maxItems) {
  PageReader reader(maxItems, platform::json::MaxDepth());
  if (nlohmann::json::sax_parse(text.begin(), text.end(), &reader)) return std::move(reader.answer);
  return ReadContentA(text, error, maxItems);
}

}  // namespace runtime
