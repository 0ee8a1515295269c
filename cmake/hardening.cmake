# The hardening that Debian's build tools give a package (dpkg-buildflags with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all), for every program of the build, GCC's and clang's
# alike: format checks, fortified library functions, a strong stack protector, a
# position-independent executable, and full RELRO with immediate binding, so that the table of
# library addresses is read-only before main starts.
#
# What else those tools put in CFLAGS is not hardening and is left to the build type: -O2 and
# -g (Release keeps CMake's -O3 for the scan; the package is stripped) and -ffile-prefix-map.

# -fPIE for every object, not CMake's POSITION_INDEPENDENT_CODE, which compiles the layers'
# static libraries with -fPIC: code for a shared library, whose calls may be interposed. Both
# compilers of Debian build PIE by default already; this keeps it so elsewhere.
add_compile_options(-Wformat -Werror=format-security -Wdate-time -fstack-protector-strong -fPIE)
add_link_options(-pie LINKER:-z,relro LINKER:-z,now)

# The fortified functions check sizes that the optimiser works out, so they exist only in an
# optimised build (glibc leaves them out at -O0, quietly or with a warning). Under
# AddressSanitizer they are left out too: its interceptors know the plain functions, and a
# fortified check that fires first ends the run with a line of its own instead of the
# sanitizer's report of the object and the frame. Flags that choose a level of their own keep it;
# the level is undefined before it is set, for compilers that define one of their own.
if(NOT BWLOGSUM_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address" AND
   NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  add_compile_options(
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()

# The compiler's name and version, which every object file and the C runtime's start files put
# in a .comment section, are taken out of the linked program: nothing reads them, and Debian
# strips them from its packages.
function(bwlogsum_drop_comment_section target)
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "objcopy (binutils) is needed to build ${target}")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:${target}> VERBATIM)
endfunction()
