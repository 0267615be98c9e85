#pragma once
// Returns the engine to a just-started state: destroys every scene object at once (their
// OnDisable/OnDestroy run), kills tweens without callbacks, forgets playing audio, resets the
// clock, application info and recorded requests, the resources folder, the preferences in memory
// (the file stays), the screen and the random generator's seed. The I/O pollers and the queue
// drain hook stay registered.
namespace Engine {

void ResetEngineState();

}  // namespace Engine
