#include "ui/gui_ext/ui_hyper_link.h"

#include "engine/camera.h"
#include "engine/log.h"
#include "engine/ui_widgets.h"

namespace Tarsk {

void UiHyperLink::OnPointerClick(Engine::PointerEventData& data) {
  Engine::RichText* text = GetComponent<Engine::RichText>();
  if (!text) return;
  // The main camera sees world-space text; a canvas's text is seen as its canvas is drawn.
  Engine::Canvas* canvas = text->GetCanvas();
  const Engine::Camera* camera = canvas ? canvas->EventCamera() : Engine::Camera::Main();
  const int index = text->FindIntersectingLink(data.position, camera);
  if (index < 0) return;
  const std::string id = text->Links()[std::size_t(index)].id;  // a copy: the callback may change the text
  Engine::Debug::Log("UiHyperLink=" + id);
  if (Callback) Callback(id);
}

}  // namespace Tarsk
