// The program's version: the project version of the top CMakeLists.txt, and nowhere else.
#pragma once

namespace tally {

inline constexpr char kVersion[] = TALLY_VERSION;

}  // namespace tally
