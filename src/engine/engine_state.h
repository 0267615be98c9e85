#pragma once
// Returns the engine to a just-started state: destroys every scene object at once (their
// OnDisable/OnDestroy run), kills tweens without callbacks, forgets playing audio, resets the
// clock, application info and recorded requests, the resources folder, the preferences in memory
// (the file stays), the screen, the random generator's seed, the named layers and the input. The
// I/O pollers and the queue drain hook stay registered.
namespace Engine {

void ResetEngineState();

// The application's end, as the host calls it after its last frame: every scene object is
// destroyed at once (OnDisable/OnDestroy run), tweens are killed without callbacks, and the
// preferences are saved (as the engine does on quit). Returns whether the save succeeded.
bool ShutdownEngine();

}  // namespace Engine
