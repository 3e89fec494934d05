# The image tests, listed once for every build that runs them (this folder, the Windows build's
# tests/windows), in groups that the test programs combine.
# The library sessions (fresh backend and library, the start-up calling order, buffer helpers).
set(IMAGE_TEST_SESSIONS
  ${CMAKE_CURRENT_LIST_DIR}/../gfx/gfx_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_session.cpp)
# The picture and animation decoders' cases.
set(IMAGE_TEST_DECODERS
  ${CMAKE_CURRENT_LIST_DIR}/pcx_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flic_test.cpp)
# Frame, picture and fitting checksums over the fuzz corpora and the game's files.
set(IMAGE_TEST_GOLDEN
  ${CMAKE_CURRENT_LIST_DIR}/flic_frames_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fit_palette_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pcx_pictures_test.cpp)
# The archive and the encoders.
set(IMAGE_TEST_FORMATS
  ${CMAKE_CURRENT_LIST_DIR}/archive_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/encoders_test.cpp)
