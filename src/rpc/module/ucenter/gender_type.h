#pragma once
// Gender of an account.
// Plain records: members in wire order (Protocol Buffers field k is member k; JSON keys as spelled).
#include <boost/describe.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/serializer/date_time.h"
#include "platform/serializer/ordered_map.h"

namespace Tarsk {

enum class GenderType : std::int32_t {
  Unknow = 0,
  Male = 1,
  Female = 2,
  MaleFromFemale = 3,
  FemaleFromMale = 4,
};

}  // namespace Tarsk
