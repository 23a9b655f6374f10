# Common settings for every target of the project.

function(velmora_configure_target target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  # QCoro on g++ 12 needs the coroutine flag spelled out.
  target_compile_options(${target} PUBLIC $<$<CXX_COMPILER_ID:GNU>:-fcoroutines>)
  target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS)
  if(VELMORA_SANITIZE)
    # The test build: without optimisation and with line tables only (enough
    # for the sanitizers' stacks), which halves the compile time of -O2 -g.
    target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer -O0 -g1)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()

# A static library of one layer, with a precompiled header of the Qt and
# QCoro headers that layer leans on (PCH), or the one of a lower layer with the
# same compile flags (PCH_FROM): building a header costs as much as several
# sources, so a small layer reuses one.
function(velmora_add_layer target)
  cmake_parse_arguments(ARG "" "PCH_FROM" "PCH;DEPENDS" ${ARGN})
  add_library(${target} STATIC)
  velmora_configure_target(${target})
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  if(ARG_PCH)
    target_precompile_headers(${target} PRIVATE ${ARG_PCH})
  elseif(ARG_PCH_FROM)
    target_precompile_headers(${target} REUSE_FROM ${ARG_PCH_FROM})
  endif()
endfunction()
