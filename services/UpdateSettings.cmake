# Where the update check looks. Both are build settings; the defaults reach nothing: the hosts lie
# under the reserved ".invalid" domain. An empty list address builds a plug-in that never checks.
set(ZOLT_UPDATE_LIST "https://www.quillmore.invalid/updates/plugins.json"
    CACHE STRING "HTTPS address of the update list (path /updates/plugins.json), or empty for no check")
# The maker's domain: an entry's download address must be https on it or on a host below it.
set(ZOLT_MAKER_DOMAIN "quillmore.invalid" CACHE STRING "The maker's domain, which update download addresses must lie on")

if(NOT "${ZOLT_UPDATE_LIST}" STREQUAL ""
   AND NOT "${ZOLT_UPDATE_LIST}" MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?/updates/plugins\\.json$")
  message(FATAL_ERROR "ZOLT_UPDATE_LIST must be a plain https address whose path is /updates/plugins.json, or empty")
endif()
if(NOT "${ZOLT_MAKER_DOMAIN}" MATCHES "^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$")
  message(FATAL_ERROR "ZOLT_MAKER_DOMAIN must be a domain name such as quillmore.com")
endif()

# Only the file that reads them sees these values.
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/UpdateCheck.cpp" PROPERTIES COMPILE_DEFINITIONS
  "ZOLT_UPDATE_LIST=\"${ZOLT_UPDATE_LIST}\";ZOLT_MAKER_DOMAIN=\"${ZOLT_MAKER_DOMAIN}\"")
