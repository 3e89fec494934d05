# The game's session tests and the sound tests, listed once for every build that runs them
# (tests/game and tests/sound, the Windows build's tests/windows).
set(GAME_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/rules_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../tools/assetgen/pay_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/play_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screens_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_test.cpp)
set(SOUND_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../sound/coin_sound_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../sound/session_test.cpp)
