# Writes a C++ source that holds a file's bytes as an array, at build time:
#   cmake -DINPUT=page.html -DOUTPUT=phone_page.cpp -DHEADER=phone/phone_page.h
#         -DNAME=phonePage -P embed_file.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR length "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
get_filename_component(source "${INPUT}" NAME)
file(WRITE "${OUTPUT}.new"
  "// Made from ${source} at build time; edit that file, not this one.\n"
  "#include \"${HEADER}\"\n\n"
  "const unsigned char ${NAME}[] = {\n    ${bytes}0};\n"
  "const size_t ${NAME}Length = ${length};\n")
# Only a changed page rebuilds what depends on it.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
