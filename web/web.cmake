# The browser build, included by the top CMakeLists.txt when it is configured with Emscripten
# (scripts/build-web does it). The game executable becomes vantorel.js, vantorel.wasm and
# vantorel.data (its data files, preloaded); web/ holds the page around it.

# The game's six data files are made by a desktop build's asset tool
# (VANTOREL_NATIVE_DATA_DIR). Neither the benchmarks nor the desktop's test suite are part of
# it.
set(VANTOREL_BENCHMARKS OFF CACHE BOOL "Build the benchmarks" FORCE)

# The page's settings for the game executable: the blocking waits through ASYNCIFY, a module
# that the page starts (it brings the synthesiser's own module), the bankroll's store, the data.
function(vantorel_web_page target)
  set(web ${PROJECT_SOURCE_DIR}/web)
  target_link_options(${target} PRIVATE
    -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
    -sMODULARIZE=1 -sEXPORT_NAME=createVantorel -sENVIRONMENT=web
    -sEXIT_RUNTIME=1 -lidbfs.js
    "SHELL:--pre-js ${CMAKE_BINARY_DIR}/generated/data_files.js" "SHELL:--pre-js ${web}/pre.js" "SHELL:--js-library ${web}/library.js")
  foreach(file ${VANTOREL_DATA_NAMES})
    target_link_options(${target} PRIVATE
      "SHELL:--preload-file ${VANTOREL_NATIVE_DATA_DIR}/${file}@/vantorel/${file}")
  endforeach()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${web}/pre.js ${web}/library.js)
endfunction()

# The page's soundfont: Debian's TimGM6mb cut down to the presets, instruments and samples the
# game's two pieces play (tools/sf2subset), so the page fetches a fraction of the whole font.
set(VANTOREL_WEB_SOUNDFONT /usr/share/sounds/sf2/TimGM6mb.sf2 CACHE FILEPATH
    "The General MIDI soundfont that the page's soundfont is cut from")
function(vantorel_web_soundfont)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(tool ${PROJECT_SOURCE_DIR}/tools/sf2subset/sf2subset.py)
  set(pieces ${VANTOREL_NATIVE_DATA_DIR}/chachafm.mid ${VANTOREL_NATIVE_DATA_DIR}/happyfm.mid)
  set(output ${CMAKE_BINARY_DIR}/TimGM6mb-subset.sf2)
  add_custom_command(OUTPUT ${output}
    COMMAND Python3::Interpreter ${tool} ${VANTOREL_WEB_SOUNDFONT} ${output} ${pieces}
    DEPENDS ${tool} ${VANTOREL_WEB_SOUNDFONT} ${pieces}
    COMMENT "Cutting the soundfont down to what the game's music plays")
  add_custom_target(web_soundfont ALL DEPENDS ${output})
endfunction()

# The library's tests (tests/gfx, tests/image) built with Emscripten and run under Node, on
# the headless backend: scripts/test-web turns them on.
option(VANTOREL_WEB_LIBRARY_TESTS "Build the library's tests for Node" OFF)
function(vantorel_web_library_tests)
  if(NOT VANTOREL_WEB_LIBRARY_TESTS)
    return()
  endif()
  # Debian's GoogleTest sources, built with the same compiler.
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(target gtest gtest_main)
    target_compile_options(${target} PRIVATE -Wno-error)
  endforeach()
  add_subdirectory(${PROJECT_SOURCE_DIR}/tools/encoders ${CMAKE_BINARY_DIR}/tools/encoders)
  enable_testing()
  include(GoogleTest)
  # The image tests' checksums cover the fuzz corpora and the desktop build's data: the test
  # programs reach them through Node's own file system.
  set(VANTOREL_DATA_DIR ${VANTOREL_NATIVE_DATA_DIR})
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/gfx ${CMAKE_BINARY_DIR}/tests/gfx)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/image ${CMAKE_BINARY_DIR}/tests/image)
  foreach(target test_gfx test_image test_image_portable)
    target_link_options(${target} PRIVATE -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
      -sENVIRONMENT=node -sNODERAWFS=1)
  endforeach()
endfunction()
