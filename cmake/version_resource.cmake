# The Windows version resource of each shipped DLL (product name, file
# description, version, copyright), as Explorer's Properties shows it. The
# numbers and texts come from src/core/version.h.
enable_language(RC)

file(STRINGS ${CMAKE_SOURCE_DIR}/src/core/version.h QUILLOW_VERSION_LINES REGEX "^#define QUILLOW_VERSION_")
foreach(line ${QUILLOW_VERSION_LINES})
  if(line MATCHES "^#define (QUILLOW_VERSION_[A-Z]+) \"?([^\"]*)\"?$")
    set(${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endif()
endforeach()
# The text and the numbers are written twice there (the resource compiler
# cannot join strings): they must agree.
if(NOT QUILLOW_VERSION_TEXT STREQUAL "${QUILLOW_VERSION_MAJOR}.${QUILLOW_VERSION_MINOR}.${QUILLOW_VERSION_PATCH}")
  message(FATAL_ERROR "src/core/version.h: QUILLOW_VERSION_TEXT \"${QUILLOW_VERSION_TEXT}\" is not "
                      "${QUILLOW_VERSION_MAJOR}.${QUILLOW_VERSION_MINOR}.${QUILLOW_VERSION_PATCH}")
endif()

function(quillow_version_resource target file_name description)
  set(RC_FILE_NAME ${file_name})
  set(RC_DESCRIPTION ${description})
  set(rc ${CMAKE_BINARY_DIR}/generated/${target}_version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version_resource.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/src/core/version.h)
endfunction()

quillow_version_resource(Quillow Quillow.asi "Quillow cinematic camera (VISE plug-in)")
quillow_version_resource(QuillowHud Quillow.addon64 "Quillow HUD hider (ReShade add-on)")
