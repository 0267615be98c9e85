#pragma once
// Field holders of the card widgets: set in templates, read by the logic; no behaviour of their own.
#include "engine/game_object.h"
#include "engine/ui_widgets.h"

namespace Tarsk {

class CardClickWidget : public Engine::Behaviour {
 public:
  Engine::Handle<Engine::RichText> txtTitle, txtLv, txtGold, txtPro;
  Engine::Handle<Engine::Image> imgIcon;
  Engine::Handle<Engine::Slider> sliderPro;
};

class CardLockWidget : public Engine::Behaviour {
 public:
  Engine::Handle<Engine::RichText> txtTitle, txtName, txtDes;
  Engine::Handle<Engine::Image> imgIcon;
};

class CardNotFoundWidget : public Engine::Behaviour {
 public:
  Engine::Handle<Engine::RichText> txtTitle, txtState, txtGold;
  Engine::Handle<Engine::Image> imgIcon;
};

}  // namespace Tarsk
