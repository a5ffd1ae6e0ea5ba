# The windows are views over what they are handed when they are made: no
# file under src/ui/ reaches up into the application (src/app/), which
# makes them and hands them the command path, the menus and the folders.
#
#   cmake -D SOURCE_DIR=... -P layers.cmake
file(GLOB_RECURSE sources "${SOURCE_DIR}/src/ui/*.cpp" "${SOURCE_DIR}/src/ui/*.h")
set(reaching "")
foreach(source ${sources})
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"app/")
  foreach(line ${includes})
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
    string(STRIP "${line}" line)
    list(APPEND reaching "${name}: ${line}")
  endforeach()
endforeach()
list(LENGTH sources count)
if(count EQUAL 0)
  message(FATAL_ERROR "no sources found under ${SOURCE_DIR}/src/ui")
endif()
if(reaching)
  string(REPLACE ";" "\n  " reaching "${reaching}")
  message(FATAL_ERROR "files under src/ui/ include the application's headers:\n  ${reaching}")
endif()
