# Language level, warnings, sanitizers and the tools that keep builds fast.

set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# Fused multiply-add would make stored coordinates depend on the processor.
add_compile_options(-pthread -ffp-contract=off
                    -Wall -Wextra -Werror -Wno-missing-field-initializers)
add_link_options(-pthread)

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 raises these wrongly inside its own library's inlined code.
  add_compile_options(-Wno-restrict -Wno-maybe-uninitialized -Wno-array-bounds
                      -Wno-stringop-overflow -Wno-stringop-overread -Wno-free-nonheap-object)
  add_compile_options(-fpch-preprocess)
else()
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
  # Raised inside std::stable_sort of GCC 12's library. The g++ build still reports our own uses.
  add_compile_options(-Wno-deprecated-declarations)
  # backtrace.h ships with GCC.
  execute_process(COMMAND gcc -print-file-name=include
                  OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
  add_compile_options("SHELL:-idirafter ${gcc_include}")
endif()

if(OVRA_SANITIZERS)
  add_compile_options(-fsanitize=${OVRA_SANITIZERS} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=${OVRA_SANITIZERS})
endif()

# Coverage feedback for libFuzzer in everything; only the fuzz targets link its driver.
if(OVRA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()

find_program(OVRA_MOLD mold)
if(OVRA_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

find_program(OVRA_CCACHE ccache)
if(OVRA_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_DEPEND=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${OVRA_CCACHE})
endif()

# Archives that only point at their objects.
set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <OBJECTS>")
