/*
 * Builds the JSON text for the whole scene or one subtree. Write puts out the clock, screen and
 * scene names, then a Walk goes depth-first through the active objects, writing each one and
 * remembering its snapshot components. The UI, main camera and group lists are written from those
 * remembered entries, so the walk has to come first. Entries hold plain pointers into the live
 * scene, so nothing may be destroyed until Write is done. The writer streams, which makes the
 * order of calls the order of the keys.
 */
#include <engine/snapshot/SceneSnapshot.h>

#include <engine/gui/Gui.h>
#include <engine/render/Camera.h>
#include <engine/snapshot/SnapshotSource.h>
#include <engine/snapshot/SnapshotWriter.h>
#include <engine/ui/RectMask2D.h>
#include <engine/ui/Ui.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace engine {
namespace {

// Lists every snapshot has, empty or not, so readers need not test for them.
constexpr const char* kStandardGroups[] = {"cameras", "lights", "particles", "animators",
                                           "audio",   "video",  "colliders"};

// One snapshot component met by the walk; component and source point to the same object through
// its two base classes.
struct Entry {
  const char* group;
  const Component* component;
  const SnapshotSource* source;
  std::size_t path;  // index into the walk's paths
  // For UI entries: the drawing order.
  int sortingOrder = 0;
  // Canvases are numbered as the walk meets them; entries outside the "ui" list leave this at 0.
  int canvas = 0;
};

// [x, y, width, height], of a UI rectangle or a GUI one.
template <class R>
void RectField(SnapshotWriter& w, const char* key, const R& r) {
  w.Key(key);
  w.BeginArray();
  w.Value(r.x);
  w.Value(r.y);
  w.Value(r.width);
  w.Value(r.height);
  w.EndArray();
}

// Serves a single snapshot: the collected lists are never cleared.
class Walk {
 public:
  Walk(SnapshotWriter& w) : w_(w) {}

  // Writes the object and its active children into "objects"; collects entries.
  void Object(const GameObject& g, const std::string& path, int canvas, int sortingOrder) {
    // Returning here skips the whole subtree, so a child is reached only through active parents
    // and activeSelf is enough.
    if (g.IsDestroyed() || !g.activeSelf()) return;
    // Only the outermost enabled canvas counts. Below it canvas is 0 or more, so a nested one gets
    // no number and its sorting order is ignored.
    if (canvas < 0) {
      if (const auto* c = g.GetComponent<Canvas>(); c && c->enabled()) {
        canvas = nextCanvas_++;
        sortingOrder = c->sortingOrder;
      }
    }
    // Entries keep an index because paths_ may reallocate as the walk goes on.
    std::size_t index = paths_.size();
    paths_.push_back(path);
    const Transform& t = g.transform();
    w_.BeginObject();
    w_.Field("path", path);
    w_.Field("tag", g.tag());
    w_.Field("layer", LayerName(g.layer()));
    w_.Field("position", t.position());
    w_.Field("rotation", t.eulerAngles());
    w_.Field("scale", t.lossyScale());
    // Every element on a canvas, graphic or not, so an empty area can be found on the screen too.
    if (const RectTransform* rt = t.AsRect(); rt && canvas >= 0) RectField(w_, "rect", rt->WorldRect());
    w_.BeginArray("components");
    for (const auto& c : g.components()) {
      if (c->IsDestroyed()) continue;
      w_.Value(c->TypeName());
      // Component itself is no SnapshotSource, so this casts across to the other base; a component
      // without it shows only its type name.
      const auto* source = dynamic_cast<const SnapshotSource*>(c.get());
      if (!source) continue;
      const char* group = source->SnapshotGroup();
      if (std::strcmp(group, "ui") == 0) {
        // A UI component without an enabled canvas at or above it is listed under "components" but
        // gets no "ui" entry.
        if (canvas >= 0) ui_.push_back({group, c.get(), source, index, sortingOrder, canvas});
      } else {
        entries_.push_back({group, c.get(), source, index});
      }
    }
    w_.EndArray();
    w_.EndObject();
    // The object is closed before its children are written, so "objects" is a flat list with
    // parents ahead of children.
    for (const Transform* child : t.children()) {
      const GameObject& o = child->gameObject();
      Object(o, path + "/" + o.name(), canvas, sortingOrder);
    }
  }

  // A canvas above the start of a subtree counts as if the walk had passed it.
  void StartBelow(const GameObject& g, int& canvas, int& sortingOrder) {
    canvas = -1;
    // Runs to the top without stopping, so the outermost enabled canvas has the last word, as in
    // Object.
    for (const Transform* p = g.transform().parent(); p; p = p->parent()) {
      if (const auto* c = p->gameObject().GetComponent<Canvas>(); c && c->enabled()) {
        canvas = 0;
        sortingOrder = c->sortingOrder;
        // Number 0 now belongs to the canvas above.
        nextCanvas_ = 1;
      }
    }
  }

  // Leaves the object open: the caller adds its keys and must call EndObject.
  void EntryHead(const Entry& e) {
    w_.BeginObject();
    w_.Field("path", paths_[e.path]);
    w_.Field("type", e.component->TypeName());
    w_.Field("enabled", e.component->isActiveAndEnabled());
  }

  void Ui() {
    // Back to front: a higher sorting order, then a later canvas, then a
    // later element (the walk's order) is drawn over what came before.
    std::stable_sort(ui_.begin(), ui_.end(), [](const Entry& a, const Entry& b) {
      // Canvases 0, 1 and 2 with sorting orders 1, 0 and 0 come out as 1, 2, 0.
      if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
      return a.canvas < b.canvas;
    });
    w_.BeginArray("ui");
    for (const Entry& e : ui_) {
      EntryHead(e);
      // An element without a RectTransform gets a rectangle of zeros, so the "rect" key is there
      // in every entry.
      Rect r{};
      if (const auto* rt = dynamic_cast<const RectTransform*>(&e.component->gameObject().transform()))
        r = rt->WorldRect();
      RectField(w_, "rect", r);
      // Only the part inside the clip shows.
      if (auto clip = ClipRectOf(e.component->gameObject())) RectField(w_, "clip", *clip);
      Vec3 euler = e.component->gameObject().transform().eulerAngles();
      if (euler != Vec3(0, 0, 0)) w_.Field("rotation", euler);
      e.source->WriteSnapshot(w_);
      w_.EndObject();
    }
    w_.EndArray();
  }

  void Groups() {
    std::vector<const char*> groups(std::begin(kStandardGroups), std::end(kStandardGroups));
    for (const Entry& e : entries_) {
      // Compared by content, since equal names from different classes may have different
      // addresses. Groups outside the standard ones follow in the order first met: "meshes"
      // appears only when the walk saw a mesh renderer.
      bool known =
          std::any_of(groups.begin(), groups.end(), [&](const char* g) { return std::strcmp(g, e.group) == 0; });
      if (!known) groups.push_back(e.group);
    }
    for (const char* group : groups) {
      w_.BeginArray(group);
      for (const Entry& e : entries_) {
        if (std::strcmp(e.group, group) != 0) continue;
        EntryHead(e);
        e.source->WriteSnapshot(w_);
        w_.EndObject();
      }
      w_.EndArray();
    }
  }

  // The main camera's entry, when the walk saw it.
  void MainCamera(const Camera* main) {
    // The key is already out, so exactly one value must follow: the entry or the null at the end.
    // A main camera outside the requested subtree gives null, and a null pointer matches no entry.
    w_.Key("camera");
    for (const Entry& e : entries_) {
      if (e.component != main) continue;
      EntryHead(e);
      e.source->WriteSnapshot(w_);
      w_.EndObject();
      return;
    }
    w_.Null();
  }

 private:
  SnapshotWriter& w_;
  std::vector<std::string> paths_;
  std::vector<Entry> entries_;
  std::vector<Entry> ui_;
  int nextCanvas_ = 0;
};

std::string PathOf(const GameObject& g) {
  std::string path = g.name();
  // Climbs from the object to its root, putting each parent's name in front: "TV" becomes
  // "Canvas/TV".
  for (const Transform* p = g.transform().parent(); p; p = p->parent()) path = p->gameObject().name() + "/" + path;
  return path;
}

void Labels(SnapshotWriter& w, const std::vector<GuiLabel>& labels) {
  w.BeginArray("labels");
  for (const GuiLabel& label : labels) {
    w.BeginObject();
    RectField(w, "rect", label.rect);
    w.Field("text", label.text);
    w.Field("fontSize", label.style.fontSize);
    w.Field("color", label.style.textColor);
    w.Field("alignment", TextAnchorName(label.style.alignment));
    w.EndObject();
  }
  w.EndArray();
}

}  // namespace

void SceneSnapshot::Install(Engine& engine) { engine.AddSystem(std::make_shared<SceneSnapshot>(engine)); }

std::optional<std::string> SceneSnapshot::Write(std::string_view object) {
  const GameObject* root = nullptr;
  if (!object.empty()) {
    // Looked up before anything is written, so an unknown name costs no partial document.
    root = engine_.Find(object);
    if (!root) return std::nullopt;
  }
  // The ids live in the SceneSnapshot, not the writer, so a texture can keep its id from one
  // snapshot to the next.
  SnapshotWriter w(&textures_);
  const Time& time = engine_.time();
  w.BeginObject();
  w.Field("frame", time.frameCount);
  w.Field("time", time.time);
  w.Field("realtime", time.realtimeSinceStartup);
  w.Field("timeScale", time.timeScale);
  w.BeginObject("screen");
  w.Field("width", engine_.screenWidth());
  w.Field("height", engine_.screenHeight());
  w.EndObject();
  w.Key("scene");
  if (Scene* s = engine_.activeScene())
    w.Value(s->name());
  else
    w.Null();
  w.BeginArray("scenes");
  for (const auto& s : engine_.loadedScenes()) w.Value(s->name());
  w.EndArray();
  if (root) w.Field("root", PathOf(*root));

  Walk walk(w);
  w.BeginArray("objects");
  if (root) {
    int canvas = -1, sortingOrder = 0;
    // Must come before Object, which takes the canvas and sorting order found here as its starting
    // state.
    walk.StartBelow(*root, canvas, sortingOrder);
    walk.Object(*root, PathOf(*root), canvas, sortingOrder);
  } else {
    // One walk covers all loaded scenes, so canvas numbers keep rising from scene to scene; -1
    // means no canvas above.
    for (const auto& s : engine_.loadedScenes())
      for (GameObject* g : s->RootObjects()) walk.Object(*g, g->name(), -1, 0);
  }
  w.EndArray();
  walk.Ui();
  walk.MainCamera(Camera::Main(engine_));
  walk.Groups();
  // Labels belong to no object: only the whole scene has them.
  static const std::vector<GuiLabel> kNoLabels;
  Labels(w, root ? kNoLabels : engine_.System<Gui>().labels());
  w.EndObject();
  return w.Take();
}

}  // namespace engine
