# The browser build, included by the top CMakeLists.txt when it is configured with Emscripten
# (scripts/build-web does it). The game executable becomes vantorel.js, vantorel.wasm and
# vantorel.data (its data files, preloaded); web/ holds the page around it.

# The game's six data files are made by a desktop build's asset tool.
set(VANTOREL_WEB_DATA_DIR ${PROJECT_SOURCE_DIR}/build/data CACHE PATH
    "Folder of the data files made by a desktop build")
# Neither the benchmarks nor the desktop's test suite are part of it.
set(VANTOREL_BENCHMARKS OFF CACHE BOOL "Build the benchmarks" FORCE)
set(BUILD_TESTING OFF CACHE BOOL "Build the tests")

# The page's settings for the game executable: the blocking waits through ASYNCIFY, a module
# that the page starts (it brings the synthesiser's own module), the bankroll's store, the data.
function(vantorel_web_page target)
  set(web ${PROJECT_SOURCE_DIR}/web)
  target_link_options(${target} PRIVATE
    -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
    -sMODULARIZE=1 -sEXPORT_NAME=createVantorel -sENVIRONMENT=web
    -sEXIT_RUNTIME=1 -lidbfs.js
    "SHELL:--pre-js ${web}/pre.js" "SHELL:--js-library ${web}/library.js")
  foreach(file slots.gxi vantor.gxi car.FLC car2.FLC chachafm.mid happyfm.mid)
    target_link_options(${target} PRIVATE
      "SHELL:--preload-file ${VANTOREL_WEB_DATA_DIR}/${file}@/vantorel/${file}")
  endforeach()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${web}/pre.js ${web}/library.js)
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
  set(VANTOREL_DATA_DIR ${VANTOREL_WEB_DATA_DIR})
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/gfx ${CMAKE_BINARY_DIR}/tests/gfx)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/image ${CMAKE_BINARY_DIR}/tests/image)
  foreach(target test_gfx test_image test_image_portable)
    target_link_options(${target} PRIVATE -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
      -sENVIRONMENT=node -sNODERAWFS=1)
  endforeach()
endfunction()
