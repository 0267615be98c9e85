/*
 * Passes pause and focus events to static Client handlers, needing no client instance.
 */
#include "shell/main/client_behaviour.h"

#include "shell/main/client.h"

namespace Tarsk {

void ClientBehaviour::OnApplicationPause(bool pause) { Client::OnAppPause(pause); }
void ClientBehaviour::OnApplicationFocus(bool focus_status) { Client::OnAppFocus(focus_status); }

}  // namespace Tarsk
