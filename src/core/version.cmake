# Writes ${CMAKE_BINARY_DIR}/generated/vardock_version.h from the project version, so the
# version is written down in one place: the project() line of CMakeLists.txt.
configure_file(${CMAKE_CURRENT_LIST_DIR}/vardock_version.h.in ${CMAKE_BINARY_DIR}/generated/vardock_version.h @ONLY)
