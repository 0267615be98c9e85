#pragma once
// Plugs the content states into the Updater: registers the factories of "UpdateBundle",
// "UpdateData", "UpdateCfg" and "LoadDll" (Updater::SetContentState), each making its state over
// a ClientUpdateContentHost of the Updater that builds it. Call once before the client starts
// (the host's start scene does); calling again changes nothing.
namespace Tarsk {

void RegisterContentStates();

}  // namespace Tarsk
