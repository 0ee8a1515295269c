# The warnings of every build of the project, the fuzz targets' included.
# Off by default: a newer compiler's new warnings must not break a user's build. CI turns it on.
option(BWLOGSUM_WERROR "Treat compiler warnings as errors" OFF)
# -Wshadow and -Wconversion: a name that hides another, and a number narrowed or its sign
# changed without a cast (clang's -Wconversion includes the sign), are where quiet faults live.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion)
# GCC 12 takes std::string's own copies for overlapping ones (-Wrestrict) wherever inlining
# happens to put them, a fault of that compiler mended in GCC 13; it names no code of ours.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
if(BWLOGSUM_WERROR)
  add_compile_options(-Werror)
endif()
