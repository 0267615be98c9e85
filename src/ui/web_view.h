#pragma once
// A placeholder for an embedded web page: it has a root object and does nothing else.
#include <string>

#include "engine/game_object.h"

namespace Tarsk {

class WebView {
 public:
  Engine::Handle<Engine::GameObject> Go;
  void Show(const std::string& url) { (void)url; }
  void Hide() {}
  void Close() {}
};

}  // namespace Tarsk
