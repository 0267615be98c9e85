#pragma once
// Float-to-int32 rounding of the float math kit. QvMath is a namespace so that the rest of the kit
// can add its operations from their own files.
//
// Conversion rule shared by every float-to-int operation of the kit: NaN gives 0, +infinity gives
// INT32_MIN, any other value beyond the int32 range saturates to INT32_MIN or INT32_MAX, whole
// values inside the range convert exactly. Pure functions; any thread.
#include <cstdint>

namespace Tarsk::QvMath {

// Floor in float32, then the conversion rule.
std::int32_t FloorToInt(float f);
// Ceiling in float32, then the conversion rule.
std::int32_t CeilToInt(float f);
// Round half to even, computed in doubles, then the conversion rule.
std::int32_t RoundToInt(float f);

// The conversion rule on an already whole value (fractions are cut toward zero).
std::int32_t ConvertToInt32(double whole);

}  // namespace Tarsk::QvMath
