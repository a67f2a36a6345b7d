# The two bundles. KestovarZolt, the shared-code library juce_add_plugin makes for the reduced
# edition, holds every source of the plug-in and the JUCE modules, compiled once; both VST3 modules
# and the tests link it. A bundle adds only what tells it apart: its identity (name, codes, version
# resource) and the edition its factory builds (bundles/PluginEntry.cpp).
#   "KESTOVAR ZOLT.vst3": the reduced edition, the 440-unit dice window.
#   "KESTOVAR.vst3": the full edition (edition flag clear), all 22 parameters shown to the host.

# JUCE puts a plug-in's identity (JucePlugin_Name, its codes, version...) on its shared-code target;
# here it moves to the bundle's own module, so the code both bundles share carries no bundle's
# name and cannot build one edition's identity into the other. JUCE's plug-in client helper, which
# juce_add_plugin compiles into every shared-code target and which checks that the identity is
# set, keeps that target's own (it builds nothing that reads it: VST2 replacement is off).
get_target_property(_zolt_client_helper juce::juce_audio_plugin_client_utils INTERFACE_SOURCES)
set_source_files_properties(${_zolt_client_helper} PROPERTIES
  COMPILE_DEFINITIONS "$<GENEX_EVAL:$<TARGET_PROPERTY:ZOLT_IDENTITY>>")
function(zolt_identity_to_module plugin)
  set(identity "")
  foreach(property COMPILE_DEFINITIONS INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(definitions ${plugin} ${property})
    set(kept "")
    foreach(definition IN LISTS definitions)
      if(definition MATCHES "^JucePlugin_" AND NOT definition MATCHES "^JucePlugin_Build_")
        list(APPEND identity "${definition}")
      else()
        list(APPEND kept "${definition}")
      endif()
    endforeach()
    set_property(TARGET ${plugin} PROPERTY ${property} "${kept}")
  endforeach()
  list(REMOVE_DUPLICATES identity)
  set_property(TARGET ${plugin} PROPERTY ZOLT_IDENTITY "${identity}")
  target_compile_definitions(${plugin}_VST3 PRIVATE ${identity})
endfunction()

# The full edition: its own shared-code target holds nothing of the plug-in's (only JUCE's plug-in
# client helper, which juce_add_plugin always compiles); the code comes from KestovarZolt.
juce_add_plugin(Kestovar
  PRODUCT_NAME "KESTOVAR"
  COMPANY_NAME "Quillmore"
  VERSION ${PROJECT_VERSION}
  PLUGIN_MANUFACTURER_CODE Qlmr
  PLUGIN_CODE Kstv
  ${ZOLT_PLUGIN_KIND})
target_link_libraries(Kestovar PUBLIC KestovarZolt)
target_include_directories(Kestovar PRIVATE $<TARGET_PROPERTY:KestovarZolt,INCLUDE_DIRECTORIES>)

foreach(_zolt_bundle IN ITEMS "KestovarZolt|1|KESTOVAR ZOLT" "Kestovar|0|KESTOVAR")
  string(REPLACE "|" ";" _zolt_bundle "${_zolt_bundle}")
  list(GET _zolt_bundle 0 _zolt_plugin)
  list(GET _zolt_bundle 1 _zolt_reduced)
  list(GET _zolt_bundle 2 _zolt_product)
  zolt_identity_to_module(${_zolt_plugin})
  target_sources(${_zolt_plugin}_VST3 PRIVATE ${CMAKE_SOURCE_DIR}/bundles/PluginEntry.cpp)
  target_compile_definitions(${_zolt_plugin}_VST3 PRIVATE ZOLT_REDUCED_EDITION=${_zolt_reduced})

  if(WIN32) # the module's file version resource; JUCE adds none to plug-ins
    set(ZOLT_COMPANY "Quillmore")
    set(ZOLT_PRODUCT "${_zolt_product}")
    configure_file(${CMAKE_SOURCE_DIR}/cmake/VersionInfo.rc.in ${CMAKE_BINARY_DIR}/${_zolt_plugin}-VersionInfo.rc @ONLY)
    target_sources(${_zolt_plugin}_VST3 PRIVATE ${CMAKE_BINARY_DIR}/${_zolt_plugin}-VersionInfo.rc)
    if(ZOLT_BUILD_TESTS AND CMAKE_OBJDUMP AND CMAKE_OBJCOPY)
      add_test(NAME WindowsModule.${_zolt_plugin}.ExportsVersionAndImports COMMAND ${CMAKE_COMMAND}
        -DMODULE=$<TARGET_FILE:${_zolt_plugin}_VST3> "-DPRODUCT=${_zolt_product}"
        -DOBJDUMP=${CMAKE_OBJDUMP} -DOBJCOPY=${CMAKE_OBJCOPY} -DVERSION=${PROJECT_VERSION}
        -P ${CMAKE_SOURCE_DIR}/cmake/CheckWinModule.cmake)
      set_tests_properties(WindowsModule.${_zolt_plugin}.ExportsVersionAndImports PROPERTIES LABELS "host")
    endif()
  endif()
endforeach()
