#pragma once
// Test support: the UI as text, for failing view tests to print. Under "Canvas/TranPanel" every
// child in sibling order: a layer (registered in ViewMgr's MapLayer) with its children, or a
// loose object; each object with its name, own active flag, local scale and canvas-group alpha
// ("-" without a group). Then ViewMgr's MapView (per name its views, valid or not),
// MapViewData (open requests) and MapLayer.
#include <string>

namespace Testing {

std::string DumpUiTree();

}  // namespace Testing
