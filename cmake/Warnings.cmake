# Project-wide compiler settings: warnings (errors in CI), debug information and the sanitizer
# build.
add_library(tally_warnings INTERFACE)
target_compile_options(tally_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Wunused -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough)
if(TALLY_WERROR)
  target_compile_options(tally_warnings INTERFACE -Werror)
endif()

# The test builds: full debug information would make each of the hundred test programs some
# 60 MB, and a build machine's disk can be small. Line tables, compressed (gdb, addr2line and
# the sanitizers' symbolizer read them as they are).
if(TALLY_LINE_TABLES)
  add_compile_options(-g1 -gz)
  add_link_options(-gz)
endif()

if(TALLY_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Fuzzing: every library gets coverage instrumentation so the fuzz targets see into it.
# Combine with TALLY_SANITIZE=ON for ASan and UBSan under the fuzzer.
if(TALLY_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
