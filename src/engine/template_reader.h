#pragma once
// Reads an object template (the package's "Template" assets, ".tpl" files) from JSON.
//
// Form (one JSON object):
//   {"template": 1, "root": <object>}
//   <object>: {
//     "name": "Panel",                      required
//     "id": "panel",                        optional: a name that references use
//     "active": true, "tag": "Untagged",    optional
//     "rect": true,                         optional: a RectTransform (default false)
//     "position": [x, y, z], "euler": [x, y, z], "scale": [x, y, z],   optional, local
//     "anchorMin": [x, y], "anchorMax": [x, y], "pivot": [x, y],
//     "sizeDelta": [x, y], "anchoredPosition": [x, y],                  optional, rect only
//     "components": [ {"type": "Image", "id": "img", "fields": {"color": [1, 0, 0, 1]}} ],
//     "children": [ <object>, ... ]
//   }
// Component types and their fields are those registered with ComponentTypes (serialization.h);
// a reference field takes null or {"ref": "id"}, the id of an object or a component of the same
// template (a component field naming an object takes that object's first such component).
//
// Errors: a document that is not valid JSON, is not of this form, nests objects deeper than
// MaxDepth, holds more than MaxObjects objects, names an unknown component type or field, a
// duplicate id or a reference outside the tree raises TemplateError naming the place
// ("Template: root.children[1].components[0]: unknown component \"Foo\""). Nothing is half-built:
// the template is a detached tree that exists only once the whole document was read, so the
// scene never sees a part of it. After reading, OnAfterDeserialize runs on every component that
// implements it, in tree order.
#include <memory>
#include <string_view>

#include "engine/game_object.h"
#include "engine/serialization.h"

namespace Engine {

class TemplateReader {
 public:
  static constexpr int MaxDepth = 64;
  static constexpr std::size_t MaxObjects = 100000;
  // The template root (owned by the caller, not in the scene; Instantiate it to use it).
  static std::shared_ptr<GameObject> Read(std::string_view json);
};

}  // namespace Engine
