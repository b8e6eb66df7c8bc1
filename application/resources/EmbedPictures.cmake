# Writes OUTPUT, a C++ source holding every picture of INPUTS (a list of .gif,
# .bmp and .ico files) in the picture holder's stored form: a length byte and
# the class name, then the class's own data. A GIF picture's and an icon's
# data are the file's bytes; a bitmap's is a 32-bit little-endian byte count,
# then the file.

function(hex_to_initialiser hex out)
  # One line per 16 bytes keeps the generated file readable by editors.
  string(REGEX REPLACE "(................................)" "\\1\n    " lines "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${lines}")
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

function(class_prefix class_name out)
  string(LENGTH "${class_name}" length)
  set(hex "")
  string(HEX "${class_name}" name_hex)
  math(EXPR length_hex "${length}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${length_hex}" 2 -1 length_hex)
  string(LENGTH "${length_hex}" digits)
  if(digits EQUAL 1)
    set(length_hex "0${length_hex}")
  endif()
  string(TOLOWER "${length_hex}${name_hex}" hex)
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

function(little_endian_32 value out)
  set(hex "")
  foreach(shift 0 8 16 24)
    math(EXPR byte "(${value} >> ${shift}) & 255" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${byte}" 2 -1 byte)
    string(LENGTH "${byte}" digits)
    if(digits EQUAL 1)
      set(byte "0${byte}")
    endif()
    string(APPEND hex "${byte}")
  endforeach()
  string(TOLOWER "${hex}" hex)
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

set(arrays "")
set(table "")
set(index 0)
foreach(input IN LISTS INPUTS)
  get_filename_component(name "${input}" NAME)
  get_filename_component(extension "${input}" LAST_EXT)
  string(TOLOWER "${extension}" extension)
  file(READ "${input}" file_hex HEX)
  string(TOLOWER "${file_hex}" file_hex)
  if(extension STREQUAL ".gif")
    class_prefix("TGIFPicture" prefix)
  elseif(extension STREQUAL ".ico")
    class_prefix("TIcon" prefix)
  elseif(extension STREQUAL ".bmp")
    class_prefix("TBitmap" prefix)
    file(SIZE "${input}" file_size)
    little_endian_32(${file_size} count)
    string(APPEND prefix "${count}")
  else()
    message(FATAL_ERROR "No stored form for ${input}")
  endif()
  hex_to_initialiser("${prefix}${file_hex}" bytes)
  string(APPEND arrays "// ${name}\nconst uint8_t Picture${index}[] = {\n    ${bytes}\n};\n\n")
  string(APPEND table "    {\"${name}\", Picture${index}, sizeof Picture${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}.tmp"
"// Generated from application/resources by EmbedPictures.cmake; do not edit.

#include \"StoredPictures.h\"

namespace {

${arrays}}  // namespace

extern const TStoredPicture StoredPictureTable[] = {
${table}    {nullptr, nullptr, 0},
};
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
