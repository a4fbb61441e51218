# The installer's file name differs from the zip's (read by CPack per generator).
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "Vardelo-${CPACK_PACKAGE_VERSION}-Setup")
endif()
