// What a unit wrote to a FILE*, kept in memory for a test to read.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace hopwise_test {

struct Captured {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&data, &size);
  Captured() = default;
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;
  std::string text() {
    std::fflush(f);
    return std::string(data, size);
  }
  ~Captured() {
    std::fclose(f);
    std::free(data);
  }
};

}  // namespace hopwise_test
