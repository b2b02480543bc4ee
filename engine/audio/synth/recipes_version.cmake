# Writes OUT, a header that defines VL_SOUND_RECIPES_VERSION: a hash of the files in FILES
# (separated by "|") and of EXTRA (the compiler and build type). The file is rewritten only
# when the hash changes. A sound bank cached by other recipes, or by another compiler, never
# passes for this build's.
string(REPLACE "|" ";" files "${FILES}")
set(text "${EXTRA}")
foreach(f IN LISTS files)
  file(SHA256 "${f}" h)
  string(APPEND text "${h}")
endforeach()
string(SHA256 all "${text}")
string(SUBSTRING "${all}" 0 16 short)
set(content "// Made by recipes_version.cmake from the sound synthesis sources.\n#pragma once\n#define VL_SOUND_RECIPES_VERSION 0x${short}ULL\n")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUT}" "${content}")
endif()
