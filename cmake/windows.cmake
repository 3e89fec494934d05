# The native Windows build, included by the top CMakeLists.txt when cross-compiling with
# cmake/mingw-w64.cmake: Pixmotor, the game on the Win32 backend with its icon and version
# resource, pxtool, the stand-in lobby, and the platform-independent tests on the headless backend
# (run under Wine through CMAKE_CROSSCOMPILING_EMULATOR). SDL, the Unix-domain endpoints, the
# asset tool and the Linux packaging are left out; the game data come from a Linux build.
enable_language(RC)

# The data of a Linux build (VANTOREL_NATIVE_DATA_DIR, with the icons in icon/) are copied
# beside the game.
set(VANTOREL_DATA_DIR ${CMAKE_BINARY_DIR}/data)

add_subdirectory(platform)
add_subdirectory(gfx)
add_subdirectory(image)
add_subdirectory(tools/encoders)
add_subdirectory(tools/pxtool)
add_subdirectory(tools/lobby)
add_subdirectory(play)
add_subdirectory(present)
add_subdirectory(shell)


# The game: a GUI program (no console window) with the icon and version information.
set(VANTOREL_ICO ${CMAKE_BINARY_DIR}/vantorel.ico)
# One .ico from the icons the asset tool drew at each size.
set(VANTOREL_ICON_PNGS "")
foreach(size 16 32 48 64 128 256)
  list(APPEND VANTOREL_ICON_PNGS ${VANTOREL_NATIVE_DATA_DIR}/icon/vantorel-${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${VANTOREL_ICO}
  COMMAND convert ${VANTOREL_ICON_PNGS} ${VANTOREL_ICO}
  DEPENDS ${VANTOREL_ICON_PNGS}
  COMMENT "Making the application icon"
  VERBATIM)
string(REPLACE "." "," VANTOREL_VERSION_COMMAS "${PROJECT_VERSION}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/vantorel.rc.in
               ${CMAKE_BINARY_DIR}/vantorel.rc @ONLY)
add_custom_target(vantorel_icon DEPENDS ${VANTOREL_ICO})
target_sources(vantorel PRIVATE ${CMAKE_BINARY_DIR}/vantorel.rc)
add_dependencies(vantorel vantorel_icon)
set_source_files_properties(${CMAKE_BINARY_DIR}/vantorel.rc DIRECTORY ${PROJECT_SOURCE_DIR}/shell
                            PROPERTIES OBJECT_DEPENDS ${VANTOREL_ICO})
target_link_options(vantorel PRIVATE -mwindows)

# The same data set as the Linux build, byte for byte, in data/ beside shell/ (where the game
# looks from its own folder) for runs in the build tree.
set(VANTOREL_DATA_COPIES "")
foreach(name ${VANTOREL_DATA_NAMES})
  list(APPEND VANTOREL_DATA_COPIES ${VANTOREL_DATA_DIR}/${name})
  add_custom_command(
    OUTPUT ${VANTOREL_DATA_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${VANTOREL_NATIVE_DATA_DIR}/${name} ${VANTOREL_DATA_DIR}/${name}
    DEPENDS ${VANTOREL_NATIVE_DATA_DIR}/${name}
    VERBATIM)
endforeach()
add_custom_target(game_data ALL DEPENDS ${VANTOREL_DATA_COPIES})

if(BUILD_TESTING)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
