#pragma once
// Parameterised cases show by their name, in failure messages and in the
// test names ctest lists, never as a dump of their bytes (which differs
// from one build to the next). Bring it into the cases' namespace, and name
// the instantiated tests after the cases:
//     using casenames::PrintTo;
//     INSTANTIATE_TEST_SUITE_P(Cases, Suite, ::testing::Values(...), casenames::caseName);

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace casenames {

template <class Case>
requires requires(const Case& c)
{
    c.name;
}
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

struct CaseName {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};
inline constexpr CaseName caseName;

} // namespace casenames
