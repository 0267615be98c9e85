#pragma once
// The error of an operation whose file is not there (the packer's archive, a CSV file).
#include <stdexcept>

namespace Tarsk {

class FileNotFoundError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace Tarsk
