// Scene documents: parsing the JSON and building objects from it.
//
// Sections:
//   - Documents: ParseSceneDocument, ReadSceneDocument
//   - Settings: Pending, JsonFieldReader, ReadVec
//   - Building: Fail, Build, BuildNode
//   - References and activation: ResolveReferences, Discard, Activate

#include <engine/core/SceneFormat.h>

#include <engine/core/Engine.h>
#include <engine/core/Fields.h>
#include <engine/core/HtmlColor.h>
#include <engine/core/RectTransform.h>
#include <platform/json/Json.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unordered_map>

namespace engine {

using nlohmann::json;

// ------------------------------------------------------------------ documents

std::optional<SceneDocument> ParseSceneDocument(std::string_view text, const std::string& source, std::string* error) {
  std::string why;
  auto parsed = platform::json::Parse(text, &why);
  if (!parsed) {
    if (error) *error = "Scene file '" + source + "' is not valid JSON: " + why + ".";
    return std::nullopt;
  }
  json& j = *parsed;
  // The tests run in this order because j is not const: j["objects"] on a missing key would insert
  // a null there, so contains is asked first.
  if (!j.is_object() || !j.contains("objects") || !j["objects"].is_array()) {
    if (error) *error = "Scene file '" + source + "' needs an object with an \"objects\" array.";
    return std::nullopt;
  }
  SceneDocument doc;
  doc.source = source;
  doc.name = j.value("name", std::string());
  doc.objects = j["objects"];
  return doc;
}

std::optional<SceneDocument> ReadSceneDocument(const std::string& path, std::string* error) {
  // Binary mode hands the parser the bytes of the file without any line-ending translation.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "Scene file '" + path + "' cannot be read.";
    return std::nullopt;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return ParseSceneDocument(ss.str(), path, error);
}

// ------------------------------------------------------------------ settings

struct SceneBuilder::Pending {
  std::string where;  // "file: object 'path', Type.field"
  std::string path;
  // Completes the message when bind returns false: "which has no " followed by this word.
  std::string what;
  bool list = false;
  // Receives the object the path led to; false means that it lacks what the setting needs. Null
  // for a template setting, where ResolveReferences calls bindTemplate instead.
  std::function<bool(GameObject*)> bind;
  // For a template setting: receives the object's node and its path in the file.
  std::function<void(const json& node, const std::string& path)> bindTemplate = {};
};

const std::string& Template::name() const {
  // Static, so that the reference returned for an empty template stays valid after the call.
  static const std::string kNone;
  return prefab_ ? prefab_->name : kNone;
}

namespace {

// Where a setting stands, for messages; spelt out only when one is written,
// so that a template instantiated many times a second builds no texts.
struct Where {
  // References, not copies: a Where must not outlive the texts it was made from. Code that runs
  // later, such as a pending reference, keeps the finished string instead.
  const std::string& source;
  const std::string& path;
  const std::string* type = nullptr;  // of the component, if in one
  std::string operator()() const {
    std::string out = source + ": object '" + path + "'";
    if (type) out += ", " + *type;
    return out;
  }
};

// Reads one component's JSON object through the calls its Fields method makes. Each call takes its
// key: an absent one leaves the component's default, one of the wrong kind records an error, and
// reading goes on, so the caller must look at error afterwards. Paths to other objects cannot be
// bound yet, as their targets may come later in the file; they are queued in pending for
// ResolveReferences.
class JsonFieldReader : public FieldVisitor {
 public:
  // contains() counts as 0 or 1 here: an object with type, enabled, speed and color has size 4 and
  // so 2 settings. Take and CheckUnknown compare this number with the count of keys taken.
  JsonFieldReader(const json& obj, Where where)
      : obj_(obj), where_(where), settings_(obj.size() - obj.contains("type") - obj.contains("enabled")) {
    visited_.reserve(16);
  }

  void Field(const char* name, bool& v) override {
    if (auto* j = Take(name)) j->is_boolean() ? void(v = j->get<bool>()) : Bad(name, "true or false");
  }
  // The JSON must be written as an integer: 3 is accepted, 3.0 is a floating-point number and
  // refused.
  void Field(const char* name, int& v) override {
    if (auto* j = Take(name)) j->is_number_integer() ? void(v = j->get<int>()) : Bad(name, "a whole number");
  }
  void Field(const char* name, float& v) override {
    if (auto* j = Take(name)) j->is_number() ? void(v = j->get<float>()) : Bad(name, "a number");
  }
  void Field(const char* name, double& v) override {
    if (auto* j = Take(name)) j->is_number() ? void(v = j->get<double>()) : Bad(name, "a number");
  }
  void Field(const char* name, std::string& v) override {
    if (auto* j = Take(name)) j->is_string() ? void(v = j->get<std::string>()) : Bad(name, "a string");
  }
  void Field(const char* name, Vec2& v) override { Vector(name, &v[0], 2); }
  void Field(const char* name, Vec3& v) override { Vector(name, &v[0], 3); }
  void Field(const char* name, Vec4& v) override {
    // Peek does not note the name as visited. Were Take used for this look, the Take inside Vector
    // would note it a second time and the list of known settings would show it twice.
    const json* j = Peek(name);
    if (j && j->is_string()) {
      Take(name);
      if (auto c = ParseHtmlColor(j->get<std::string>()))
        v = *c;
      else
        Bad(name, "a colour \"#RGB\", \"#RGBA\", \"#RRGGBB\", \"#RRGGBBAA\" or a colour name");
      return;
    }
    Vector(name, &v[0], 4);
  }
  void Field(const char* name, std::vector<std::string>& v) override {
    if (auto* j = Take(name)) {
      if (!j->is_array()) return Bad(name, "a list of strings");
      // A list in the file replaces the component's default list; nothing is appended to it.
      v.clear();
      for (auto& e : *j) {
        if (!e.is_string()) return Bad(name, "a list of strings");
        v.push_back(e.get<std::string>());
      }
    }
  }
  void Field(const char* name, std::vector<float>& v) override {
    if (auto* j = Take(name)) {
      if (!j->is_array()) return Bad(name, "a list of numbers");
      v.clear();
      for (auto& e : *j) {
        if (!e.is_number()) return Bad(name, "a list of numbers");
        v.push_back(e.get<float>());
      }
    }
  }
  void Field(const char* name, std::vector<EventBinding>& v) override {
    auto* j = Take(name);
    if (!j) return;
    const char* expected = "a list of {\"target\": path, \"method\": name, \"arg\": value}";
    if (!j->is_array()) return Bad(name, expected);
    v.clear();
    v.reserve(j->size());  // the bindings below point into the list
    for (auto& e : *j) {
      if (!e.is_object() || !e.contains("target") || !e["target"].is_string() || !e.contains("method") ||
          !e["method"].is_string())
        return Bad(name, expected);
      EventBinding b;
      b.target = e["target"].get<std::string>();
      b.method = e["method"].get<std::string>();
      if (e.contains("arg")) {
        const json& a = e["arg"];
        // Integers are tested before numbers in general, because is_number() holds for them too: 3
        // is stored as an int, 3.5 as a float. A bool, null, list or object is refused, and
        // without "arg" the binding keeps its initial value.
        if (a.is_string())
          b.arg = a.get<std::string>();
        else if (a.is_number_integer())
          b.arg = a.get<int>();
        else if (a.is_number())
          b.arg = a.get<float>();
        else
          return Bad(name, expected);
      }
      v.push_back(std::move(b));
      // This address is used when references are resolved, after Fields has returned, so the
      // component must not grow, shrink or replace the list before then. Any object will do as the
      // target, hence a bind that returns true without a test.
      EventBinding* slot = &v.back();
      pending.push_back(std::make_shared<SceneBuilder::Pending>(
          SceneBuilder::Pending{where_() + "." + name, slot->target, "object", true, [slot](GameObject* o) {
                                  slot->object = o;
                                  return true;
                                }}));
    }
  }
  void Field(const char* name, Template& v) override {
    auto* j = Take(name);
    if (!j) return;
    // Three forms are taken: null empties the template, an object is a node written in place and
    // copied at once, and a string is a path whose node can be looked up only when the whole tree
    // has been built.
    if (j->is_null()) {
      v = Template();
    } else if (j->is_object()) {
      if (!j->contains("name") || !(*j)["name"].is_string()) return Bad(name, "an object node with a \"name\"");
      v = Template(std::make_shared<Prefab>(Prefab{(*j)["name"].get<std::string>(), *j, where_() + "." + name, ""}));
    } else if (j->is_string()) {
      auto p = std::make_shared<SceneBuilder::Pending>(
          SceneBuilder::Pending{where_() + "." + name, j->get<std::string>(), "object", false, nullptr, nullptr});
      std::string source = where_() + "." + name;
      // v is captured by reference, so the component has to be alive when references are resolved.
      // The source text is captured by value, because the reader and the path it refers to are
      // gone by then. The node is copied since it belongs to the caller of the builder.
      p->bindTemplate = [&v, source](const json& node, const std::string& path) {
        json copy = node;
        // The template object's own inactive flag keeps it out of the scene,
        // not its clones.
        copy.erase("active");
        // The base is the path of the template's parent: "UI/List/Row" gives "UI/List", and a root
        // object such as "Row" gives an empty base.
        auto slash = path.rfind('/');
        std::string base = slash == std::string::npos ? std::string() : path.substr(0, slash);
        // Braced initialisers are evaluated from left to right, so the name is read from copy
        // before copy is moved away.
        v = Template(std::make_shared<Prefab>(Prefab{copy["name"].get<std::string>(), std::move(copy), source, base}));
      };
      pending.push_back(std::move(p));
    } else {
      Bad(name, "an object node or a path to an object");
    }
  }
  // An absent key and an explicit null both leave the field as it is, with nothing queued; an
  // empty string is still a path and gets looked up.
  void Reference(const char* name, const char* what, std::function<bool(GameObject*)> bind) override {
    if (auto* j = Take(name)) {
      if (j->is_null()) return;
      if (!j->is_string()) return Bad(name, "a path to an object");
      pending.push_back(std::make_shared<SceneBuilder::Pending>(
          SceneBuilder::Pending{where_() + "." + name, j->get<std::string>(), what, false, std::move(bind)}));
    }
  }
  void ReferenceList(const char* name, const char* what, std::function<bool(GameObject*)> bind) override {
    if (auto* j = Take(name)) {
      if (!j->is_array()) return Bad(name, "a list of paths");
      // One pending entry for each path, in file order, with its own copy of bind, so the same
      // function is called once for every element. Unlike in Reference, a null element is an
      // error.
      for (auto& e : *j) {
        if (!e.is_string()) return Bad(name, "a list of paths");
        pending.push_back(std::make_shared<SceneBuilder::Pending>(
            SceneBuilder::Pending{where_() + "." + name, e.get<std::string>(), what, true, bind}));
      }
    }
  }

  // Keys that no field took: most likely a typo in the file.
  void CheckUnknown() {
    // An earlier error is kept, as it came first. Otherwise the first unclaimed key is reported
    // with the names the component asked for, for example: has no setting 'sped' (it takes: speed,
    // color).
    if (!error.empty()) return;
    if (taken_.size() == settings_) return;  // every key was taken
    for (auto it = obj_.begin(); it != obj_.end(); ++it) {
      const std::string& k = it.key();
      if (k == "type" || k == "enabled" || IsTaken(&*it)) continue;
      std::string known;
      for (const std::string& n : visited_) known += (known.empty() ? "" : ", ") + n;
      error = where_() + " has no setting '" + k + "'" +
              (known.empty() ? " (it takes none)." : " (it takes: " + known + ").");
      return;
    }
  }

  std::string error;
  std::vector<std::shared_ptr<SceneBuilder::Pending>> pending;

 private:
  const json* Peek(const char* name) {
    auto it = obj_.find(name);
    return it == obj_.end() ? nullptr : &*it;
  }
  const json* Take(const char* name) {
    // Noted even when the key is absent, since CheckUnknown lists every name asked for, not just
    // those found.
    visited_.push_back(name);
    // "type" and "enabled" are the builder's, whatever a field of that name reads.
    const bool builders = std::strcmp(name, "type") == 0 || std::strcmp(name, "enabled") == 0;
    // Most fields are left at their defaults: once every setting written is
    // taken, only a second reading of one of them can find anything.
    if (!builders && taken_.size() == settings_) {
      for (const Taken& t : taken_)
        if (*t.key == name) return t.value;
      return nullptr;
    }
    auto it = obj_.find(name);
    if (it == obj_.end()) return nullptr;
    // The builder's two keys are left out because settings_ does not count them. Counting one
    // would let taken_ reach settings_ too early, and a misspelt key would then go unreported. The
    // stored addresses hold as long as obj_ is not modified.
    if (!builders && !IsTaken(&*it)) taken_.push_back({&it.key(), &*it});
    return &*it;
  }
  // Compares addresses, not contents: two settings with equal values are still two keys.
  bool IsTaken(const json* value) const {
    return std::any_of(taken_.begin(), taken_.end(), [&](const Taken& t) { return t.value == value; });
  }
  void Bad(const char* name, const char* expected) {
    // The first error wins; later ones do not overwrite it.
    if (error.empty()) error = where_() + "." + name + " expects " + expected + ".";
  }
  void Vector(const char* name, float* out, int n) {
    if (auto* j = Take(name)) {
      if (!j->is_array() || static_cast<int>(j->size()) != n)
        return Bad(name, n == 2 ? "[x, y]" : n == 3 ? "[x, y, z]" : "[x, y, z, w]");
      for (int i = 0; i < n; ++i) {
        const json& e = (*j)[static_cast<std::size_t>(i)];
        if (!e.is_number()) return Bad(name, "numbers");
        out[i] = e.get<float>();
      }
    }
  }

  const json& obj_;
  Where where_;
  std::vector<std::string> visited_;  // copies: a component may pass a name it composed
  struct Taken {
    const std::string* key;
    const json* value;
  };
  std::size_t settings_;      // keys of the object besides "type" and "enabled"
  std::vector<Taken> taken_;  // the keys a field took, each once
};

// A vector setting; absent (nullptr) leaves `out` as it is.
bool ReadVec(const json* value, float* out, int n) {
  // Absent means a null pointer here. A JSON null in the file is a value that is not an array, so
  // it fails.
  if (!value) return true;
  if (!value->is_array() || static_cast<int>(value->size()) != n) return false;
  for (int i = 0; i < n; ++i) {
    const json& e = (*value)[static_cast<std::size_t>(i)];
    if (!e.is_number()) return false;
    out[i] = e.get<float>();
  }
  return true;
}

bool ReadVec(const json& node, const char* key, float* out, int n) {
  auto it = node.find(key);
  return ReadVec(it == node.end() ? nullptr : &*it, out, n);
}

// The keys of an object node, found in one pass over it.
struct NodeKeys {
  const json *name = nullptr, *tag = nullptr, *layer = nullptr, *active = nullptr, *position = nullptr,
             *rotation = nullptr, *scale = nullptr, *rect = nullptr, *components = nullptr, *children = nullptr;
  const std::string* unknown = nullptr;  // the first key of no meaning here

  // The members point into node, which must outlive this object. Anything but a JSON object leaves
  // them all null, so BuildNode reports it as a node without a name.
  explicit NodeKeys(const json& node) {
    if (!node.is_object()) return;
    static constexpr std::pair<std::string_view, const json * NodeKeys::*> kKeys[] = {
        {"name", &NodeKeys::name},        {"tag", &NodeKeys::tag},           {"layer", &NodeKeys::layer},
        {"active", &NodeKeys::active},    {"position", &NodeKeys::position}, {"rotation", &NodeKeys::rotation},
        {"scale", &NodeKeys::scale},      {"rect", &NodeKeys::rect},         {"components", &NodeKeys::components},
        {"children", &NodeKeys::children}};
    // Looks at each key of the node once and sets the member paired with it in the table. A new
    // key needs both a member and a table entry, or it is reported as unknown.
    for (auto it = node.begin(); it != node.end(); ++it) {
      const std::string& k = it.key();
      auto known = std::find_if(std::begin(kKeys), std::end(kKeys), [&](const auto& e) { return e.first == k; });
      if (known != std::end(kKeys))
        this->*known->second = &*it;
      else if (!unknown)
        unknown = &k;
    }
  }
};

}  // namespace

// ------------------------------------------------------------------ building

bool SceneBuilder::Fail(std::string message) {
  // Keeps the first message, which lies closest to the cause. Returning false lets callers write
  // return Fail(...), and those that return a pointer add ", nullptr" with the comma operator.
  if (error_.empty()) error_ = std::move(message);
  return false;
}

bool SceneBuilder::Build(const json& nodes, Scene* scene, Transform* parent) {
  if (!nodes.is_array()) {
    Fail(source_ + ": the objects must be a list.");
  } else {
    // Stops at the first node that fails. Only complete trees enter roots_, but every object made
    // so far is in built_, from which Finish undoes the whole build.
    for (auto& node : nodes) {
      GameObject* o = BuildNode(node, scene, parent, "");
      if (!o) break;
      roots_.push_back(o);
    }
  }
  return Finish();
}

bool SceneBuilder::BuildOne(const json& node, Scene* scene, Transform* parent) {
  if (GameObject* o = BuildNode(node, scene, parent, "")) roots_.push_back(o);
  return Finish();
}

// The common end of both builds. error_ is tested a second time because ResolveReferences can set
// it too. The origins are dropped on success and on failure alike, as they point at nodes that may
// not outlive the call.
bool SceneBuilder::Finish() {
  if (error_.empty()) ResolveReferences();
  origins_.clear();  // the nodes belong to the caller
  if (!error_.empty()) {
    Discard();
    return false;
  }
  return true;
}

// Builds a node and, depth first, its children, so a parent stands before its children in built_.
// Each object is handed to the scene and recorded before its settings are read; on failure the
// method just returns null, and Discard takes the half-built objects down.
GameObject* SceneBuilder::BuildNode(const json& node, Scene* scene, Transform* parent, const std::string& parentPath) {
  const NodeKeys keys(node);
  if (!keys.name || !keys.name->is_string()) {
    Fail(source_ + ": an object under '" + (parentPath.empty() ? "(root)" : parentPath) + "' needs a \"name\" string.");
    return nullptr;
  }
  const std::string& name = keys.name->get_ref<const std::string&>();
  std::string path = parentPath.empty() ? name : parentPath + "/" + name;
  auto where = [&] { return Where{source_, path}(); };
  const bool rect = keys.rect != nullptr;
  auto owned = std::make_unique<GameObject>(engine_, scene, name, rect);
  // Stays false until Activate sets it on all the built objects together.
  owned->live_ = false;
  GameObject* o = scene->Adopt(std::move(owned));
  built_.push_back(o);
  // An index and not a reference: building the children appends to origins_, which may move its
  // elements.
  const std::size_t origin = origins_.size();
  origins_.push_back(Origin{o, &node, {}});
  if (parent) o->transform().SetParent(parent, false);

  if (keys.unknown) {
    Fail(where() + " has an unknown key '" + *keys.unknown + "'.");
    return nullptr;
  }
  if (keys.tag) {
    if (!keys.tag->is_string()) return Fail(where() + ": \"tag\" must be a string."), nullptr;
    o->SetTag(keys.tag->get<std::string>());
  }
  if (keys.layer) {
    const json& l = *keys.layer;
    // A number is used as it is, a string is looked up by name, and any other kind becomes -1. 31
    // passes the test below; 32 and true are refused.
    int layer = l.is_number_integer() ? l.get<int>() : l.is_string() ? LayerFromName(l.get<std::string>()) : -1;
    if (layer < 0 || layer > 31) return Fail(where() + ": unknown layer " + l.dump() + "."), nullptr;
    o->SetLayer(layer);
  }
  if (keys.active) {
    if (!keys.active->is_boolean()) return Fail(where() + ": \"active\" must be true or false."), nullptr;
    o->activeSelf_ = keys.active->get<bool>();
    o->HierarchyChanged();
  }
  Vec3 p{0, 0, 0}, r{0, 0, 0}, s{1, 1, 1};
  if (!ReadVec(keys.position, &p[0], 3) || !ReadVec(keys.rotation, &r[0], 3) || !ReadVec(keys.scale, &s[0], 3))
    return Fail(where() + ": position, rotation and scale are [x, y, z] numbers."), nullptr;
  // A rectangle is placed by its anchored position; a "position" of its own counts only when given.
  if (!rect || keys.position) o->transform().SetLocalPosition(p);
  o->transform().SetLocalEulerAngles(r);
  o->transform().SetLocalScale(s);
  if (rect) {
    const json& rj = *keys.rect;
    auto* rt = static_cast<RectTransform*>(&o->transform());
    // Starting from the present values lets each absent key keep its own. They are read after
    // SetLocalPosition, so a "position" in the node already shows in the anchored position, and an
    // "anchoredPosition" in the rect overrides it.
    Vec2 amin = rt->anchorMin(), amax = rt->anchorMax(), piv = rt->pivot(), size = rt->sizeDelta(),
         pos = rt->anchoredPosition();
    bool ok = rj.is_object() && ReadVec(rj, "anchorMin", &amin[0], 2) && ReadVec(rj, "anchorMax", &amax[0], 2) &&
              ReadVec(rj, "pivot", &piv[0], 2) && ReadVec(rj, "sizeDelta", &size[0], 2) &&
              ReadVec(rj, "anchoredPosition", &pos[0], 2);
    if (!ok)
      return Fail(where() + ": \"rect\" takes anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition as [x, y]."),
             nullptr;
    rt->SetAnchorMin(amin);
    rt->SetAnchorMax(amax);
    rt->SetPivot(piv);
    rt->SetSizeDelta(size);
    // Last, because it applies even when the value is unchanged, so the local position is computed
    // from the final anchors, pivot and size.
    rt->SetAnchoredPosition(pos);
  }

  if (keys.components) {
    const json& comps = *keys.components;
    if (!comps.is_array()) return Fail(where() + ": \"components\" must be a list."), nullptr;
    for (auto& cj : comps) {
      auto typeAt = cj.is_object() ? cj.find("type") : cj.end();
      if (typeAt == cj.end() || !typeAt->is_string())
        return Fail(where() + ": every component needs a \"type\" string."), nullptr;
      const std::string& type = typeAt->get_ref<const std::string&>();
      auto comp = engine_.registry().Create(type);
      if (!comp) return Fail(where() + ": unknown component type '" + type + "'."), nullptr;
      if (auto enabled = cj.find("enabled"); enabled != cj.end()) {
        if (!enabled->is_boolean()) return Fail(where() + ": " + type + ".enabled must be true or false."), nullptr;
        // Set before Fields runs and before the component joins its object, so both already see
        // the final value.
        comp->enabled_ = enabled->get<bool>();
      }
      JsonFieldReader reader(cj, Where{source_, path, &type});
      try {
        // Component code, which may throw. The exception becomes an ordinary build error, so the
        // objects made so far are discarded in the same way.
        comp->Fields(reader);
      } catch (...) {
        return Fail(where() + ": reading the settings of " + type + " failed: " + CurrentExceptionText()), nullptr;
      }
      reader.CheckUnknown();
      if (!reader.error.empty()) return Fail(reader.error), nullptr;
      // Handed over to the builder because the reader ends with this iteration.
      for (auto& pnd : reader.pending) pending_.push_back(pnd);
      // Joined only once all its settings have been accepted. Ownership moves but the component
      // stays where it is, so the field addresses held by pending references remain good.
      o->AddComponent(std::move(comp));
    }
  }
  if (keys.children) {
    const json& kids = *keys.children;
    if (!kids.is_array()) return Fail(where() + ": \"children\" must be a list."), nullptr;
    for (auto& k : kids)
      if (!BuildNode(k, scene, &o->transform(), path)) return nullptr;
  }
  // Moved last, since the messages and the children above still read path. An object whose build
  // failed keeps an empty origin path, but references are then never resolved.
  origins_[origin].path = std::move(path);
  return o;
}

// ------------------------------------------------------------------ references and activation

bool SceneBuilder::ResolveReferences() {
  std::unordered_map<const GameObject*, std::size_t> originOf;
  for (auto& p : pending_) {
    // With the base "UI/List", the path "UI/List/Row/Icon" is cut to "Row/Icon", so it can be
    // found from a root named Row. The test for '/' after the base keeps "UI/Listing/Row" whole.
    std::string_view path = p->path;
    if (!basePath_.empty() && path.size() > basePath_.size() && path.starts_with(basePath_) &&
        path[basePath_.size()] == '/')
      path.remove_prefix(basePath_.size() + 1);
    auto slash = path.find('/');
    // The first part names a root of this build and the rest is searched for below it. Without a
    // slash, find gives npos and substr takes the whole path, so the root itself is the target.
    // Objects outside this build are not reached.
    std::string_view first = path.substr(0, slash);
    GameObject* target = nullptr;
    for (GameObject* root : roots_)
      if (root->name() == first) {
        // When several roots share a name, the first in file order is used, even if the rest of
        // the path exists only under another.
        target = root;
        break;
      }
    if (target && slash != std::string_view::npos) {
      Transform* t = target->transform().Find(path.substr(slash + 1));
      target = t ? &t->gameObject() : nullptr;
    }
    if (!target) return Fail(p->where + " refers to '" + p->path + "', which does not exist.");
    if (p->bindTemplate) {
      // Template references are few: the index of the built objects is made at the first.
      if (originOf.empty())
        for (std::size_t i = 0; i < origins_.size(); ++i) originOf.emplace(origins_[i].object, i);
      const Origin& origin = origins_[originOf.at(target)];
      p->bindTemplate(*origin.node, origin.path);
      continue;
    }
    // The object exists but the setting refuses it, so the message says what it lacks.
    if (!p->bind(target)) return Fail(p->where + " refers to '" + p->path + "', which has no " + p->what + ".");
  }
  pending_.clear();
  return true;
}

void SceneBuilder::Discard() {
  // Newest first, so that children go before their parents; a failed node
  // may not have reached the list of roots.
  for (auto it = built_.rbegin(); it != built_.rend(); ++it)
    if (!(*it)->destroyed_) engine_.DestroyNow(*it);
  // The objects are destroyed, so no pointer to them is kept. error_ stays for the caller to read.
  roots_.clear();
  built_.clear();
}

void SceneBuilder::Activate() {
  // A pass of its own before the first Awake, so that an Awake reaching another object of this
  // build finds it live, even one that comes later in the list.
  for (GameObject* o : built_) o->live_ = true;
  // An Awake may destroy built objects at once; they stay readable (and
  // marked destroyed) while this runs.
  Engine::CallDepth depth(engine_);
  // In build order, so a parent's components are awakened before those of its children. Both
  // conditions are tested when the object's turn comes, as an earlier Awake may have destroyed or
  // deactivated it.
  for (GameObject* o : built_) {
    if (o->destroyed_ || !o->activeInHierarchy()) continue;
    // By index with the size read anew each time, because an Awake may add components to this
    // object; the loop ends as soon as one destroys it.
    for (std::size_t i = 0; i < o->components_.size() && !o->destroyed_; ++i)
      engine_.AwakeComponent(o->components_[i].get());
  }
}

}  // namespace engine
