/*
 * Mprawe whitens the raw image on its own object, falls back to a plain image if there is none,
 * and logs an error when it finds neither.
 */
#include <runtime/widgets/RawMp4.h>

#include <engine/core/GameObject.h>
#include <engine/ui/Ui.h>

namespace runtime {

void RawMp4::Bind(engine::Handlers<RawMp4>& h) { h.Add("Mprawe", &RawMp4::Mprawe); }

void RawMp4::Mprawe() {
  engine::Graphic* element = GetComponent<engine::RawImage>();
  if (!element) element = GetComponent<engine::Image>();
  if (element)
    element->color = engine::Color(1, 1, 1, 1);
  else
    LogError("RawMp4 on '" + gameObject().name() + "' has no image element to colour.");
}

}  // namespace runtime
