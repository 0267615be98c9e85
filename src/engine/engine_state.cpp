/*
 * Clears the engine's shared state for a fresh start or at the end; scene objects go first, so
 * tweens or sounds their OnDestroy starts are cleared too.
 */
#include "engine/engine_state.h"

#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/input.h"
#include "engine/player_prefs.h"
#include "engine/random.h"
#include "engine/resources.h"
#include "engine/routine.h"
#include "engine/scene_internal.h"
#include "engine/screen.h"
#include "engine/time.h"

namespace Engine {

void ResetEngineState() {
  detail::ResetScene();
  detail::ResetRoutines();
  detail::ResetTweens();
  detail::ResetAudio();
  detail::ResetClock();
  detail::ResetGui();
  Application::Reset();
  Resources::SetFolder("");
  PlayerPrefs::Reset();
  Screen::Reset();
  Random::Reset();
  LayerMask::Reset();
  Input::Reset();
}

bool ShutdownEngine() {
  SceneManager::DestroyAllObjects();
  detail::ResetTweens();
  detail::ResetAudio();
  // Runs after the objects are gone, so preferences written in OnDisable or OnDestroy are saved
  // too.
  return PlayerPrefs::Save();
}

}  // namespace Engine
