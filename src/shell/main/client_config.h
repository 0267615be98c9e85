#pragma once
// The start scene's configuration component: the launch view and the message box.
#include "engine/game_object.h"
#include "engine/object.h"

namespace Tarsk {

class UiLaunch;
class UiMsgBox;

class ClientConfig : public Engine::Behaviour {
 public:
  Engine::Handle<Tarsk::UiLaunch> UiLaunch;
  Engine::Handle<Tarsk::UiMsgBox> UiMsgBox;
};

}  // namespace Tarsk
