# One interface target, pw_build_flags, carries the warnings and the hardening; every target made
# after this file is included links it (link_libraries), so no target can be built without them.
# The hardening is what Debian's dpkg-buildflags asks of a package, spelt out so that a plain
# cmake build, ./run.sh, the tests and the .deb all get the same binaries.
add_library(pw_build_flags INTERFACE)
target_compile_options(pw_build_flags INTERFACE -Wall -Wextra -Wpedantic $<$<BOOL:${PW_WERROR}>:-Werror>)
# GCC 12 at -O3 takes the inlined copy of "text" + std::string for an overlapping memcpy (GCC bug
# 105329, mended in GCC 13): every such concatenation would be a false -Wrestrict error.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(pw_build_flags INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

target_compile_options(pw_build_flags INTERFACE -fstack-protector-strong -fstack-clash-protection)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
  target_compile_options(pw_build_flags INTERFACE -fcf-protection)
endif()
# Fortified calls need the optimiser, and the sanitizers check the same calls more closely.
if(NOT PW_SANITIZE AND NOT PW_FUZZ)
  target_compile_options(pw_build_flags INTERFACE
                         "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
target_link_options(pw_build_flags INTERFACE LINKER:-z,relro LINKER:-z,now)

if(PW_FUZZ)
  # Coverage for libFuzzer everywhere; the fuzz targets link the fuzzer's own main.
  target_compile_options(pw_build_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                         -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(pw_build_flags INTERFACE -fsanitize=address,undefined)
endif()
if(PW_SANITIZE)
  target_compile_options(pw_build_flags INTERFACE -fsanitize=address,undefined
                         -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(pw_build_flags INTERFACE -fsanitize=address,undefined)
endif()

link_libraries(pw_build_flags)
