/*
 * Gives the three-digit groups consecutive integers, so that one value serves both as the order of
 * a number and as the index into the suffix and name tables.
 */
#pragma once
// BigNumberOrder: the index of a three-digit group (Singles 0 ... BZ 56), and its member names.
#include <array>
#include <cstdint>
#include <string_view>

namespace Tarsk {

// The value is (digits - 1) / 3: 12345 has five digits and is Thousands. Values must stay gapless,
// since tables are indexed by them.
enum class BigNumberOrder : std::int32_t {
  Singles = 0,
  Thousands = 1,
  Millions = 2,
  Billions = 3,
  Trillions = 4,
  AA = 5,
  AB = 6,
  AC = 7,
  AD = 8,
  AE = 9,
  AF = 10,
  AG = 11,
  AH = 12,
  AI = 13,
  AJ = 14,
  AK = 15,
  AL = 16,
  AM = 17,
  AN = 18,
  AO = 19,
  AP = 20,
  AQ = 21,
  AR = 22,
  AS = 23,
  AT = 24,
  AU = 25,
  AV = 26,
  AW = 27,
  AX = 28,
  AY = 29,
  AZ = 30,
  BA = 31,
  BB = 32,
  BC = 33,
  BD = 34,
  BE = 35,
  BF = 36,
  BG = 37,
  BH = 38,
  BI = 39,
  BJ = 40,
  BK = 41,
  BL = 42,
  BM = 43,
  BN = 44,
  BO = 45,
  BP = 46,
  BQ = 47,
  BR = 48,
  BS = 49,
  BT = 50,
  BU = 51,
  BV = 52,
  BW = 53,
  BX = 54,
  BY = 55,
  BZ = 56
};

// One more than BZ. It sizes the suffix tables and bounds their index check, so it must grow with
// the enum.
inline constexpr std::int32_t kBigNumberOrderCount = 57;

// Member names indexed by value.
inline constexpr std::array<std::string_view, kBigNumberOrderCount> kBigNumberOrderNames = {
    "Singles", "Thousands", "Millions", "Billions", "Trillions", "AA", "AB", "AC", "AD", "AE", "AF", "AG", "AH", "AI", "AJ", "AK", "AL", "AM", "AN", "AO", "AP", "AQ", "AR", "AS", "AT", "AU", "AV", "AW", "AX", "AY", "AZ", "BA", "BB", "BC", "BD", "BE", "BF", "BG", "BH", "BI", "BJ", "BK", "BL", "BM", "BN", "BO", "BP", "BQ", "BR", "BS", "BT", "BU", "BV", "BW", "BX", "BY", "BZ"};

}  // namespace Tarsk
