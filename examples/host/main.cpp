// The host executable. For now it only brings up the log hub.
#include "engine/log.h"

int main() {
  Engine::LogHub::SetConsoleEcho(true);
  Engine::Debug::Log("Tarsk host: no boot sequence yet");
  return 0;
}
