#pragma once
// Registers the UI layer's template components (GUI extensions, widgets, field holders and scene
// behaviours) with the engine's component registry, under their class names and with their saved
// members, so templates and Instantiate carry them. Call once before reading templates that use
// them (the view manager's start does); calling it again changes nothing.
namespace Tarsk {

void RegisterUiComponentTypes();

}  // namespace Tarsk
