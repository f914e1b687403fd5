# SPDX-License-Identifier: MIT
# Run by CPack between the install into its staging directory and the
# packaging: every file and directory there gets the time of the release
# (SOURCE_DATE_EPOCH, the last commit's time), so the packages do not carry
# the time of the build.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
execute_process(
  COMMAND find "${CPACK_TEMPORARY_DIRECTORY}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
  COMMAND_ERROR_IS_FATAL ANY)
