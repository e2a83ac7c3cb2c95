# Bullet, compiled by this build from Debian's source package (the version in
# cmake/bullet.version, which scripts/setup fetches into the user's cache folder), so the
# physics follows the game's float rules on every CPU: no contracted multiply-adds, no
# fast-math, and Bullet's scalar code on x86-64 and ARM64 alike (its SSE and NEON paths are
# only chosen on Apple and Windows builds, and nothing here asks for them). The same library
# is what a phone build links; the system's Bullet is not linked at all.
#
# The target is `throttle_bullet`, a static library of LinearMath, BulletCollision and
# BulletDynamics. THROTTLE_SYSTEM_BULLET=ON links the system's shared Bullet instead: only
# to measure what the float rules cost (bench/README.md), never for a shipped build.

option(THROTTLE_SYSTEM_BULLET "Link the system's Bullet (for measuring against it only)" OFF)

add_library(throttle_bullet INTERFACE)
if(THROTTLE_SYSTEM_BULLET)
  pkg_check_modules(SYSTEM_BULLET REQUIRED IMPORTED_TARGET bullet)
  target_link_libraries(throttle_bullet INTERFACE PkgConfig::SYSTEM_BULLET)
  return()
endif()

file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/bullet.version THROTTLE_BULLET_VERSION LIMIT_COUNT 1)
if(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_throttle_cache "$ENV{XDG_CACHE_HOME}")
else()
  set(_throttle_cache "$ENV{HOME}/.cache")
endif()
set(THROTTLE_BULLET_SOURCE "${_throttle_cache}/throttle/bullet-${THROTTLE_BULLET_VERSION}"
    CACHE PATH "Bullet's unpacked source package (scripts/setup fetches it)")
if(NOT EXISTS "${THROTTLE_BULLET_SOURCE}/.complete")
  message(FATAL_ERROR "Bullet ${THROTTLE_BULLET_VERSION}'s source is not at "
    "${THROTTLE_BULLET_SOURCE}: run scripts/setup (it fetches Debian's source package), "
    "or point THROTTLE_BULLET_SOURCE at an unpacked copy")
endif()

set(_bullet_src "${THROTTLE_BULLET_SOURCE}/src")
file(GLOB_RECURSE _bullet_sources CONFIGURE_DEPENDS
  ${_bullet_src}/LinearMath/*.cpp ${_bullet_src}/BulletCollision/*.cpp
  ${_bullet_src}/BulletDynamics/*.cpp)
add_library(throttle_bullet_static STATIC ${_bullet_sources})
# Its own flags, not the directory's: the float rules, and no warnings or sanitizers for a
# library that is not ours (it was an uninstrumented shared library before).
set_property(TARGET throttle_bullet_static PROPERTY COMPILE_OPTIONS
  -ffp-contract=off -fno-fast-math -w)
set_property(TARGET throttle_bullet_static PROPERTY INCLUDE_DIRECTORIES "${_bullet_src}")
set_property(TARGET throttle_bullet_static PROPERTY POSITION_INDEPENDENT_CODE ON)
target_include_directories(throttle_bullet_static SYSTEM INTERFACE "${_bullet_src}")
target_link_libraries(throttle_bullet INTERFACE throttle_bullet_static)

# Compiled objects are kept by ccache (in its own folder under the user's cache, shared by
# every clone and build folder on the machine), so a clean clone does not compile Bullet
# again. The working folder is left out of the key: the sources and flags are the same
# wherever the build folder is.
find_program(THROTTLE_CCACHE ccache)
if(THROTTLE_CCACHE AND "${CMAKE_CXX_COMPILER_LAUNCHER}" STREQUAL "")
  set_property(TARGET throttle_bullet_static PROPERTY CXX_COMPILER_LAUNCHER
    ${CMAKE_COMMAND} -E env CCACHE_NOHASHDIR=1 ${THROTTLE_CCACHE})
endif()
