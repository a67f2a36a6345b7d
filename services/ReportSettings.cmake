# Where problem reports go. Each value is a build setting; the defaults send nothing anywhere:
# the host lies under the reserved ".invalid" domain and the key is empty, so a build without real
# values saves every report as a file instead of sending it.
set(ZOLT_REPORT_ENDPOINT "https://store.quillmore.invalid/wp-json/quillmore/v1/plugin-report"
    CACHE STRING "HTTPS address that receives problem reports")
set(ZOLT_REPORT_CONTACT_PAGE "https://store.quillmore.invalid/contact"
    CACHE STRING "The maker's contact page named when a report could not be sent")
set(ZOLT_REPORT_API_KEY "" CACHE STRING "API key for the report endpoint: 32 lower-case hex digits, or empty")
mark_as_advanced(ZOLT_REPORT_API_KEY)

foreach(_zolt_address ZOLT_REPORT_ENDPOINT ZOLT_REPORT_CONTACT_PAGE)
  if(NOT "${${_zolt_address}}" MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?/[A-Za-z0-9._~/-]*$")
    message(FATAL_ERROR "${_zolt_address} must be a plain https address")
  endif()
endforeach()
if(NOT "${ZOLT_REPORT_API_KEY}" STREQUAL "" AND NOT "${ZOLT_REPORT_API_KEY}" MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "ZOLT_REPORT_API_KEY must be 32 lower-case hexadecimal digits")
endif()
string(LENGTH "${ZOLT_REPORT_API_KEY}" _zolt_key_length)
if(NOT _zolt_key_length EQUAL 0 AND NOT _zolt_key_length EQUAL 32)
  message(FATAL_ERROR "ZOLT_REPORT_API_KEY must be 32 lower-case hexadecimal digits")
endif()

# Only the one file that reads them sees these values, so the key stays out of every other unit.
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/ReportEndpoint.cpp" PROPERTIES COMPILE_DEFINITIONS
  "ZOLT_REPORT_ENDPOINT=\"${ZOLT_REPORT_ENDPOINT}\";ZOLT_REPORT_CONTACT_PAGE=\"${ZOLT_REPORT_CONTACT_PAGE}\";ZOLT_REPORT_API_KEY=\"${ZOLT_REPORT_API_KEY}\"")
