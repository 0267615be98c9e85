#pragma once
// Fisher-Yates shuffle into a new array: for i = 0..n-1, j = i + a uniform draw from [0, n-i-1],
// swap i and j. The source is not changed; the caller owns the generator, which is either a
// standard uniform random bit generator or an object with Next(exclusive_max) -> int. A draw
// outside [0, n-i) throws std::out_of_range (nothing is swapped with it).
#include <concepts>
#include <cstddef>
#include <iterator>
#include <random>
#include <ranges>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tarsk::EnumerableExtensions {

template <class Random>
int DrawBelow(Random& random, int exclusive_max) {
  if constexpr (std::uniform_random_bit_generator<Random>) {
    return std::uniform_int_distribution<int>(0, exclusive_max - 1)(random);
  } else {
    return static_cast<int>(random.Next(exclusive_max));
  }
}

template <std::ranges::input_range Range, class Random>
auto Shuffle(const Range& source, Random& random) {
  std::vector<std::ranges::range_value_t<Range>> out(std::ranges::begin(source), std::ranges::end(source));
  const int n = static_cast<int>(out.size());
  for (int i = 0; i < n; ++i) {
    const int draw = DrawBelow(random, n - i);
    if (draw < 0 || draw >= n - i)
      throw std::out_of_range("Shuffle: the generator drew " + std::to_string(draw) + " outside [0, " +
                              std::to_string(n - i) + ")");
    const int j = i + draw;
    std::swap(out[static_cast<std::size_t>(i)], out[static_cast<std::size_t>(j)]);
  }
  return out;
}

}  // namespace Tarsk::EnumerableExtensions
