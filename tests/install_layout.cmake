# Installs the build into a fresh folder, as a user making a copyable
# folder does, and checks what is there: each program in the programs'
# folder, and beside them the "ffmpeg" folder holding only the note on
# where the player goes.
#
#   cmake -D BUILD_DIR=... -D CONFIG=... -D PREFIX=... -D BIN_DIR=bin
#         -D PROGRAMS=name1,name2 -P install_layout.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --config "${CONFIG}" --prefix "${PREFIX}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(bin "${PREFIX}/${BIN_DIR}")
string(REPLACE "," ";" programs "${PROGRAMS}")
foreach(program ${programs})
  if(NOT EXISTS "${bin}/${program}" OR IS_DIRECTORY "${bin}/${program}")
    message(FATAL_ERROR "not installed: ${BIN_DIR}/${program}")
  endif()
endforeach()

file(GLOB player_folder RELATIVE "${bin}/ffmpeg" "${bin}/ffmpeg/*")
if(NOT player_folder STREQUAL "README.txt")
  message(FATAL_ERROR "the ffmpeg folder should hold only README.txt, holds: ${player_folder}")
endif()
file(READ "${bin}/ffmpeg/README.txt" note)
if(NOT note MATCHES "ffplay\\.exe")
  message(FATAL_ERROR "the note in the ffmpeg folder does not say where ffplay.exe goes")
endif()
message(STATUS "installed: ${programs}, ffmpeg/README.txt")
