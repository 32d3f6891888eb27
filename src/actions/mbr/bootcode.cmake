# Builds the master boot program (boot_code.S) into
#   ${CMAKE_BINARY_DIR}/generated/boot_code.bin        the 440-byte image
#   ${CMAKE_BINARY_DIR}/generated/boot_code_image.inc  its bytes as "0x.., " literals
# and makes vardock_core depend on them. Needs only binutils (as, ld, objcopy).
#
# The same file is also the script that checks the image and writes both outputs:
#   cmake -DINPUT=raw.bin -DBIN=boot_code.bin -DINC=boot_code_image.inc -P bootcode.cmake

set(VARDOCK_BOOT_CODE_SIZE 440)

if(CMAKE_SCRIPT_MODE_FILE)
  file(SIZE "${INPUT}" size)
  if(NOT size EQUAL VARDOCK_BOOT_CODE_SIZE)
    message(FATAL_ERROR "boot code image is ${size} bytes, it must be exactly ${VARDOCK_BOOT_CODE_SIZE}")
  endif()
  file(READ "${INPUT}" hex HEX)
  string(LENGTH "${hex}" digits)
  set(literals "")
  foreach(line_start RANGE 0 ${digits} 32)  # 16 bytes a line
    string(SUBSTRING "${hex}" ${line_start} 32 line)
    if(line)
      string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " line "${line}")
      string(STRIP "${line}" line)
      string(APPEND literals "${line}\n")
    endif()
  endforeach()
  file(WRITE "${INC}.tmp" "// Generated from boot_code.S by bootcode.cmake; do not edit.\n${literals}")
  file(RENAME "${INC}.tmp" "${INC}")
  configure_file("${INPUT}" "${BIN}" COPYONLY)
  return()
endif()

find_program(VARDOCK_BOOT_AS NAMES as DOC "GNU assembler for the master boot program")
find_program(VARDOCK_BOOT_LD NAMES ld.bfd ld DOC "GNU linker for the master boot program")
find_program(VARDOCK_BOOT_OBJCOPY NAMES objcopy DOC "objcopy for the master boot program")
foreach(tool VARDOCK_BOOT_AS VARDOCK_BOOT_LD VARDOCK_BOOT_OBJCOPY)
  if(NOT ${tool})
    message(FATAL_ERROR "${tool}: binutils (as, ld, objcopy) are needed to build the master boot program")
  endif()
endforeach()

set(VARDOCK_BOOT_SOURCE ${CMAKE_CURRENT_LIST_DIR}/boot_code.S)
set(VARDOCK_BOOT_WORK ${CMAKE_BINARY_DIR}/boot_code)
set(VARDOCK_BOOT_BIN ${CMAKE_BINARY_DIR}/generated/boot_code.bin)
set(VARDOCK_BOOT_INC ${CMAKE_BINARY_DIR}/generated/boot_code_image.inc)

add_custom_command(
  OUTPUT ${VARDOCK_BOOT_BIN} ${VARDOCK_BOOT_INC}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VARDOCK_BOOT_WORK} ${CMAKE_BINARY_DIR}/generated
  # The assembler stops with "attempt to move .org backwards" when the code
  # runs into the texts or the texts into the three address bytes.
  COMMAND ${VARDOCK_BOOT_AS} --32 -o ${VARDOCK_BOOT_WORK}/boot_code.o ${VARDOCK_BOOT_SOURCE}
  COMMAND ${VARDOCK_BOOT_LD} -m elf_i386 -Ttext 0x600 -e _start
          -o ${VARDOCK_BOOT_WORK}/boot_code.elf ${VARDOCK_BOOT_WORK}/boot_code.o
  COMMAND ${VARDOCK_BOOT_OBJCOPY} -O binary -j .text
          ${VARDOCK_BOOT_WORK}/boot_code.elf ${VARDOCK_BOOT_WORK}/boot_code.raw
  COMMAND ${CMAKE_COMMAND} -DINPUT=${VARDOCK_BOOT_WORK}/boot_code.raw
          -DBIN=${VARDOCK_BOOT_BIN} -DINC=${VARDOCK_BOOT_INC} -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${VARDOCK_BOOT_SOURCE} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Assembling the master boot program"
  VERBATIM)

target_sources(vardock_core PRIVATE ${VARDOCK_BOOT_INC})
