/*
 * Guards the lens size: a refused value is logged and the method returns before the field is
 * written.
 */
#include "engine/virtual_camera.h"

#include <charconv>
#include <cmath>
#include <string>

#include "engine/log.h"

namespace Engine {

void VirtualFollowCamera::SetLensOrthographicSize(float size) {
  // The negated comparison also catches NaN; isfinite is there for +infinity.
  if (!(size > 0) || !std::isfinite(size)) {
    char buf[32];
    // to_chars adds no terminating null, so the text ends at r.ptr.
    const auto r = std::to_chars(buf, buf + sizeof buf, size);
    Debug::LogError("VirtualFollowCamera: refused the orthographic size " + std::string(buf, r.ptr) + " of '" + Name() +
                    "'");
    return;
  }
  ortho_size_ = size;
}

}  // namespace Engine
