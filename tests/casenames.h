#pragma once
// Parameterised cases show by their name, in failure messages and in the
// test names ctest lists, never as a dump of their bytes (which differs
// from one build to the next). Bring it into the cases' namespace:
//     using casenames::PrintTo;

#include <ostream>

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

} // namespace casenames
