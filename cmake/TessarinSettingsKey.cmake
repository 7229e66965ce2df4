# The cipher key of the settings file is a build setting shared by both
# programs and the settings-file writer. The default is a development key; a
# deployment configures its own: -DTESSARIN_SETTINGS_KEY=<44 characters>.
# The key is never printed, not even when it is refused.
set(TESSARIN_SETTINGS_KEY "Tessarin-development-key-do-not-deploy-2024!"
    CACHE STRING "Cipher key of the settings file (44 printable ASCII characters)")
mark_as_advanced(TESSARIN_SETTINGS_KEY)

string(LENGTH "${TESSARIN_SETTINGS_KEY}" _tessarin_key_length)
if(NOT _tessarin_key_length EQUAL 44 OR NOT TESSARIN_SETTINGS_KEY MATCHES "^[ -~]+$")
  message(FATAL_ERROR "TESSARIN_SETTINGS_KEY must be 44 printable ASCII characters")
endif()
unset(_tessarin_key_length)

# Writes a header that defines SettingsBuildKey; rewritten only when the key
# changes. It lives in the build folder, never in the sources.
function(tessarin_write_settings_key_header path)
  string(REPLACE "\\" "\\\\" escaped "${TESSARIN_SETTINGS_KEY}")
  string(REPLACE "\"" "\\\"" escaped "${escaped}")
  file(CONFIGURE OUTPUT "${path}" CONTENT "#pragma once

// Generated from the build setting TESSARIN_SETTINGS_KEY. Do not print it.
inline constexpr char SettingsBuildKey[] = \"@escaped@\";
" @ONLY)
endfunction()
