#pragma once
// A screen of a conversion into files that shows nothing, for tests to override what they watch.

#include <cstdint>
#include <string_view>

#include "tarvexin/tarvexin.h"

class QuietScreen : public tarvexin::FileScreen {
 public:
  void refused(std::string_view) override {}
  void not_opened(std::string_view, int) override {}
  void kept(std::string_view) override {}
  void code_found(const tarvexin::CodeGuess&) override {}
  void converting(std::string_view) override {}
  void record_written(std::int32_t) override {}
  void converted(std::int32_t) override {}
  void written_as_copy(std::string_view, int) override {}
  void date_not_set() override {}
};
