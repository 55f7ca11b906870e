# Common compile options for every target of the project.
add_library(quillon_options INTERFACE)
target_compile_features(quillon_options INTERFACE cxx_std_20)
target_compile_options(quillon_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Wcast-qual
  -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual)
target_compile_definitions(quillon_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_KEYWORDS QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
if(QUILLON_WERROR)
  target_compile_options(quillon_options INTERFACE -Werror)
endif()
if(QUILLON_ASAN)
  target_compile_options(quillon_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(quillon_options INTERFACE -fsanitize=address,undefined)
endif()

# Debian's hardening flags, as dpkg-buildflags gives them to every package
# built with all hardening features: fortified functions, stack protector and
# clash protection, format-string checks, read-only relocations bound at load
# time. Only the hardening part is taken: the optimisation and debug levels
# stay the build type's. Executables are PIE (Debian's compiler default, and Qt
# requires position-independent code). Left out under the sanitizers, which
# replace the fortified functions; fortification needs optimisation, so a
# Debug build goes without it.
option(QUILLON_DURCISSEMENT "Build with Debian's hardening flags (dpkg-buildflags)" ON)
if(QUILLON_DURCISSEMENT AND NOT QUILLON_ASAN)
  find_program(QUILLON_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(genre CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${QUILLON_DPKG_BUILDFLAGS} --get ${genre}
      OUTPUT_VARIABLE drapeaux OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(drapeaux UNIX_COMMAND "${drapeaux}")
    list(FILTER drapeaux EXCLUDE REGEX "^-(g|O.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
    set(durcissement_${genre} ${drapeaux})
  endforeach()
  list(FILTER durcissement_CPPFLAGS EXCLUDE REGEX "^-D_FORTIFY_SOURCE")
  target_compile_options(quillon_options INTERFACE ${durcissement_CPPFLAGS} ${durcissement_CXXFLAGS}
    $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  target_link_options(quillon_options INTERFACE ${durcissement_LDFLAGS})
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  message(STATUS "Durcissement Debian : ${durcissement_CPPFLAGS} ${durcissement_CXXFLAGS} ${durcissement_LDFLAGS}")
endif()
