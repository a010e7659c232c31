// The block functions of an algorithm's list as the parameters of a test
// suite, each test named after its function. A function the CPU cannot
// run is skipped with a message that names what the CPU lacks; the
// portable one, last in every list, runs everywhere.
#ifndef TESTS_BLOCK_IMPL_PARAM_HPP
#define TESTS_BLOCK_IMPL_PARAM_HPP

#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>

#include "orvik/cpu_features.hpp"

template <typename Func>
class block_impl_test : public testing::TestWithParam<orvik_block_impl<Func>> {
 protected:
  void SetUp() override {
    if (!orvik_block_usable(this->GetParam())) GTEST_SKIP() << "CPU without " << this->GetParam().needs;
  }
  Func *func() const { return this->GetParam().func; }
};

// Every function of the list, or the accelerated ones only (a build may
// have none: their suites are then allowed to stay empty).
template <typename Func>
auto every_impl(std::span<const orvik_block_impl<Func>> impls) {
  return testing::ValuesIn(impls.begin(), impls.end());
}
template <typename Func>
auto accelerated_impls(std::span<const orvik_block_impl<Func>> impls) {
  return testing::ValuesIn(impls.begin(), impls.end() - 1);
}

// A parameter in messages, by its name.
template <typename Func>
void PrintTo(const orvik_block_impl<Func> &impl, std::ostream *os) {
  *os << impl.name;
}

struct block_impl_name {
  template <typename Func>
  std::string operator()(const testing::TestParamInfo<orvik_block_impl<Func>> &info) const {
    return info.param.name;
  }
};

// The function chosen is the first of the list that the CPU can run, and
// the list ends with the portable one, which needs nothing.
template <typename Func>
void check_selection(std::span<const orvik_block_impl<Func>> impls, Func *selected) {
  ASSERT_FALSE(impls.empty());
  EXPECT_STREQ(impls.back().name, "portable");
  EXPECT_EQ(impls.back().usable, nullptr);
  for (const auto &impl : impls) {
    if (!orvik_block_usable(impl)) continue;
    EXPECT_EQ(selected, impl.func) << "first usable: " << impl.name;
    return;
  }
}

#endif
