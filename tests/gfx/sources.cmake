# The library's drawing tests, listed once for every build that runs them (this folder, the
# Windows build's tests/windows).
set(GFX_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/gfx_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/palette_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/draw_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cursor_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/font_test.cpp)
