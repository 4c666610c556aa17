# The Release build of the shipped DLLs (the release preset, ./quillow release).
# Each DLL's debug information moves to bin/symbols/<file>.debug, which a crash
# report's addresses are read against; the DLL keeps only a link to it (with a
# checksum of that file). objcopy stamps the time it wrote a file unless told a
# date: the linker's own stamp is 0 (--no-insert-timestamp), and so are these.
foreach(target Quillow QuillowHud)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin/symbols
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 x86_64-w64-mingw32-objcopy --only-keep-debug $<TARGET_FILE:${target}>
            ${CMAKE_BINARY_DIR}/bin/symbols/$<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 x86_64-w64-mingw32-objcopy --strip-debug --strip-unneeded
            --add-gnu-debuglink=${CMAKE_BINARY_DIR}/bin/symbols/$<TARGET_FILE_NAME:${target}>.debug
            $<TARGET_FILE:${target}>
    VERBATIM)
endforeach()

# What the package may rely on: system imports only, the exports the hosts look
# for, no debug information, a version resource; and a load in the sim under a
# Wine prefix of its own, made fresh (./quillow release runs these).
add_test(NAME ReleaseDlls
         COMMAND ${CMAKE_SOURCE_DIR}/tests/tools/check_release_dlls.sh ${CMAKE_BINARY_DIR}/bin
                 ${QUILLOW_VERSION_TEXT})
add_test(NAME ReleaseLoadsInCleanPrefix
         COMMAND ${CMAKE_SOURCE_DIR}/tests/tools/release_load_test.sh ${CMAKE_BINARY_DIR}/bin
                 ${QUILLOW_VERSION_TEXT})
set_tests_properties(ReleaseDlls ReleaseLoadsInCleanPrefix PROPERTIES LABELS release)
set_tests_properties(ReleaseLoadsInCleanPrefix PROPERTIES TIMEOUT 300)
