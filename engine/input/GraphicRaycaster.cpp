/*
 * Finds the graphics under a point by walking object trees parent first, then sorts the hits front
 * to back. One Caster numbers canvases and graphics across all the trees it walks, so a larger
 * number means drawn later. RaycastGraphics walks the roots of the loaded scenes, and
 * GraphicRaycaster::Raycast only its own object's tree.
 */
#include <engine/input/GraphicRaycaster.h>

#include <engine/core/Engine.h>
#include <engine/core/RectTransform.h>
#include <engine/ui/RectMask2D.h>
#include <engine/ui/Ui.h>

#include <algorithm>

namespace engine {
namespace {

struct Hit {
  RaycastResult result;
  int canvasIndex;
};

class Caster {
 public:
  explicit Caster(Vec2 point) : point_(point) {}

  // Walks one object tree; graphics count once a canvas is above them.
  // Below the top the walk only reaches children of active objects, so
  // their own flag tells whether they are active in the hierarchy.
  void Walk(GameObject& g, bool inCanvas, int sortingOrder, int canvasIndex, bool top = true) {
    // The top object may hang under an inactive parent, as Raycast can start anywhere in a scene,
    // so it is asked about the whole hierarchy.
    if (g.IsDestroyed() || !(top ? g.activeInHierarchy() : g.activeSelf())) return;
    // The search for a canvas ends at the first one on the way down; everything below takes its
    // sorting order and index.
    if (!inCanvas) {
      auto* canvas = g.GetComponent<Canvas>();
      if (!canvas) {
        for (Transform* c : g.transform().children()) Walk(c->gameObject(), false, 0, 0, false);
        return;
      }
      if (!canvas->enabled()) return;  // a disabled canvas shows nothing
      inCanvas = true;
      sortingOrder = canvas->sortingOrder;
      canvasIndex = nextCanvas_++;
    }
    for (Graphic* graphic : g.GetComponents<Graphic>()) {
      int depth = nextDepth_++;
      if (!graphic->isActiveAndEnabled() || !graphic->raycastTarget) continue;
      RectTransform* rt = graphic->rectTransform();
      if (!rt || !rt->WorldRect().Contains(point_)) continue;
      if (auto clip = ClipRectOf(g); clip && !clip->Contains(point_)) continue;  // the part a mask hides
      hits_.push_back({RaycastResult{&g, graphic, point_, sortingOrder, depth}, canvasIndex});
    }
    for (Transform* c : g.transform().children()) Walk(c->gameObject(), true, sortingOrder, canvasIndex, false);
  }

  std::vector<RaycastResult> Sorted() {
    // If canvas 0 has order 1 and canvases 1 and 2 have order 0, the hits come out as canvas 0,
    // then 2, then 1, each canvas with its deepest number first.
    std::stable_sort(hits_.begin(), hits_.end(), [](const Hit& a, const Hit& b) {
      if (a.result.sortingOrder != b.result.sortingOrder) return a.result.sortingOrder > b.result.sortingOrder;
      if (a.canvasIndex != b.canvasIndex) return a.canvasIndex > b.canvasIndex;
      return a.result.depth > b.result.depth;
    });
    std::vector<RaycastResult> out;
    out.reserve(hits_.size());
    for (auto& h : hits_) out.push_back(std::move(h.result));
    return out;
  }

 private:
  Vec2 point_;
  int nextCanvas_ = 0;
  int nextDepth_ = 0;
  std::vector<Hit> hits_;
};

}  // namespace

std::vector<RaycastResult> RaycastGraphics(Engine& engine, Vec2 screenPoint) {
  Caster caster(screenPoint);
  for (auto& scene : engine.loadedScenes())
    for (GameObject* root : scene->RootObjects()) caster.Walk(*root, false, 0, 0);
  return caster.Sorted();
}

void GraphicRaycaster::Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) const {
  // Without this check the walk would go on to canvases further down the tree and report their
  // graphics.
  if (!gameObject().GetComponent<Canvas>()) return;
  Caster caster(data.position);
  caster.Walk(gameObject(), false, 0, 0);
  for (auto& r : caster.Sorted()) results.push_back(std::move(r));
}

}  // namespace engine
