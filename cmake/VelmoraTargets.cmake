# Common settings for every target of the project.

# The language, warnings and Qt settings of every target.
function(velmora_configure_language target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  # QCoro on g++ 12 needs the coroutine flag spelled out.
  target_compile_options(${target} PUBLIC $<$<CXX_COMPILER_ID:GNU>:-fcoroutines>)
  target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS)
endfunction()

# velmora_configure_build_tool(target): a program that the build runs to make
# files. It is no code under test, so every build compiles it optimised and
# without the sanitizers: the test build's painting of the assets took 28 s
# at -O0 under ASan, 9.5 s so, with the same files.
function(velmora_configure_build_tool target)
  velmora_configure_language(${target})
  target_compile_options(${target} PRIVATE -O2)
endfunction()

# The sanitizers' defaults that every program of the sanitizer build carries.
if(VELMORA_SANITIZE)
  add_library(velmora_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer_defaults.cpp)
endif()

function(velmora_configure_target target)
  velmora_configure_language(${target})
  if(VELMORA_SANITIZE)
    # The test build: without optimisation and with line tables only (enough
    # for the sanitizers' stacks). Optimising the application's code does not
    # pay under the sanitizers: a batch of eight sources of the state layer
    # (parsed without its precompiled header) takes 62 CPU seconds at -O0, 91
    # at -Og, 93 at -O1 -fno-inline, 108 at -O1 with UBSan stopping at the
    # first error, 163 at -O1; all of src/ compiled cold in 1,323 CPU seconds
    # at -O0 and 2,734 at -O1. With src/ at -O1 the whole test phase on two
    # cores (tests and benchmarks still at -O0) took 1,480 CPU seconds instead
    # of 1,648 and 1,416 s instead of 1,566: the tests mostly wait on sockets,
    # media and timers, so a cold run lost 550 s and a warm one gained 150.
    # UBSan's checks go into the application's own code only: what a test
    # calls in the application is checked where it is compiled. In test and
    # benchmark code they would mostly check GoogleTest's and the helpers'
    # arithmetic, for a third of those programs' compile time (five batches of
    # test sources: 193 CPU s with both sanitizers, 130 with ASan alone).
    # Every program links both runtimes. Private to each target: every target
    # of the project is configured here.
    velmora_builds_app_code(${target} app_code)
    if(app_code)
      set(sanitizers address,undefined)
    else()
      set(sanitizers address)
    endif()
    target_compile_options(${target} PRIVATE -fsanitize=${sanitizers} -fno-omit-frame-pointer -O0 -g1)
    # lld links a sanitizer test program in 3.8 CPU seconds where ld takes 9.4.
    # Only the libraries a program or layer calls are loaded with it: every
    # library is relocated at each start, and the sanitizers' symbolizer reads
    # each loaded one at the first leak it matches (a state test program
    # loaded 87 libraries without it, among them Qt Multimedia, PulseAudio
    # and its codecs, and 71 with it).
    target_link_options(${target} PUBLIC -fsanitize=address,undefined -fuse-ld=lld -Wl,--as-needed)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_libraries(${target} PRIVATE velmora_sanitizer_defaults)
    endif()
  endif()
endfunction()

# velmora_builds_app_code(target out): whether the target compiles the
# application's own code: it is defined under src/, or it compiles sources from
# there (the end-to-end suite's copy of the client).
function(velmora_builds_app_code target out)
  set(app_folder "${PROJECT_SOURCE_DIR}/src")
  get_target_property(folder ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  if(NOT sources)
    set(sources "")
  endif()
  foreach(path IN ITEMS ${folder} ${sources})
    cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY ${folder} NORMALIZE)
    cmake_path(IS_PREFIX app_folder ${path} NORMALIZE inside)
    if(inside)
      set(${out} ON PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} OFF PARENT_SCOPE)
endfunction()

# A library of one layer, with a precompiled header of the Qt and
# QCoro headers that layer leans on (PCH), or the one of a lower layer with the
# same compile flags (PCH_FROM): building a header costs as much as several
# sources, so a small layer reuses one.
# Static in the shipped build, where the application library takes them in
# whole; shared in the test build (VELMORA_SHARED_LAYERS), where a hundred test
# programs would otherwise each carry their own copy of every layer they use.
function(velmora_add_layer target)
  cmake_parse_arguments(ARG "" "PCH_FROM" "PCH;DEPENDS" ${ARGN})
  if(VELMORA_SHARED_LAYERS)
    add_library(${target} SHARED)
    # No per-library export macro: the layers keep one set of compile flags, so
    # one precompiled header serves several and the compiler cache hits.
    set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
  else()
    add_library(${target} STATIC)
  endif()
  velmora_configure_target(${target})
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  if(ARG_PCH)
    target_precompile_headers(${target} PRIVATE ${ARG_PCH})
  elseif(ARG_PCH_FROM)
    target_precompile_headers(${target} REUSE_FROM ${ARG_PCH_FROM})
  endif()
endfunction()

# velmora_moc_only_if_needed(target): moc runs only for a program that
# declares Qt objects (in a source or the header beside it). For the others its
# pass and the empty unit it makes cost a precompiled-header load each under
# the sanitizers: 13 % of a cold build's compile time went to such units.
function(velmora_moc_only_if_needed target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} OUTPUT_VARIABLE path)
    cmake_path(REPLACE_EXTENSION path LAST_ONLY .h OUTPUT_VARIABLE header)
    foreach(file IN ITEMS ${path} ${header})
      if(EXISTS ${file})
        file(STRINGS ${file} declared REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(declared)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()
