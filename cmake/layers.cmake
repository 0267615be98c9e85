# One object library per layer of src/. A layer compiles against an include root of its own that
# holds only its folder (a symbolic link into src/) plus the roots of the layers it depends on, so
# an include against the layer graph does not find its header and fails to build. src/ itself,
# testing/ and tools/ are on no layer's path.
set(TARSK_LAYER_ROOT ${CMAKE_BINARY_DIR}/layers)
option(TARSK_CHECK_HEADERS "Compile every header of src/ on its own, against its layer's graph" ON)

# tarsk_layer(<name> <folder under src/> [DEPENDS <layer>...] [EXCLUDE <sub-folder>...])
# EXCLUDE keeps sub-folders that are layers of their own out of this one.
function(tarsk_layer name folder)
  cmake_parse_arguments(L "" "" "DEPENDS;EXCLUDE" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/src/${folder})
  set(root ${TARSK_LAYER_ROOT}/${name})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${dir}/*.h)
  if(L_EXCLUDE)
    # A folder of links, one per entry, so the excluded sub-folders stay out of sight.
    file(MAKE_DIRECTORY ${root}/${folder})
    file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
    foreach(entry ${entries})
      if(NOT entry IN_LIST L_EXCLUDE)
        file(CREATE_LINK ${dir}/${entry} ${root}/${folder}/${entry} SYMBOLIC)
      endif()
    endforeach()
    foreach(sub ${L_EXCLUDE})
      list(FILTER sources EXCLUDE REGEX "^${dir}/${sub}/")
      list(FILTER headers EXCLUDE REGEX "^${dir}/${sub}/")
    endforeach()
  elseif(EXISTS ${dir})
    file(CREATE_LINK ${dir} ${root}/${folder} SYMBOLIC)
  endif()
  list(FILTER sources EXCLUDE REGEX "(_test|_fuzz)\\.cpp$")
  list(FILTER headers EXCLUDE REGEX "_test[^/]*\\.h$")

  # A layer without sources yet (headers only, or a folder still to come) is an interface.
  if(sources)
    add_library(tarsk_${name} OBJECT ${sources})
    set_property(GLOBAL APPEND PROPERTY TARSK_LAYER_TARGETS tarsk_${name})
    set(scope PUBLIC)
  else()
    add_library(tarsk_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(tarsk_${name} ${scope} ${root})
  target_compile_definitions(tarsk_${name} ${scope} BOOST_ASIO_NO_DEPRECATED)
  target_link_libraries(tarsk_${name} ${scope} ${TARSK_EXTERNAL_LIBS})
  foreach(dep ${L_DEPENDS})
    target_link_libraries(tarsk_${name} ${scope} tarsk_${dep})
  endforeach()

  # Each header alone in a translation unit of its own: it includes what it uses, and only from
  # below (a header that no source of its layer includes is checked too).
  if(TARSK_CHECK_HEADERS AND headers)
    set(checks)
    foreach(h ${headers})
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${h})
      set(check ${TARSK_LAYER_ROOT}/header_checks/${rel}.cpp)
      if(NOT EXISTS ${check})
        file(WRITE ${check} "#include \"${rel}\"\n")
      endif()
      list(APPEND checks ${check})
    endforeach()
    add_library(tarsk_${name}_headers OBJECT ${checks})
    target_link_libraries(tarsk_${name}_headers PRIVATE tarsk_${name})
  endif()
endfunction()

# tarsk_layer_probe(<test name> <layer> <header> BUILDS|FAILS): a test that compiles one include
# of <header> as code of <layer> and expects it to build or to fail. Probes of headers that do not
# exist (a layer still to come) are skipped.
function(tarsk_layer_probe test layer header expect)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/src/${header} AND NOT EXISTS ${CMAKE_SOURCE_DIR}/${header})
    return()
  endif()
  set(probe ${TARSK_LAYER_ROOT}/probes/${test}.cpp)
  file(WRITE ${probe} "#include \"${header}\"\n")
  add_library(tarsk_probe_${test} OBJECT EXCLUDE_FROM_ALL ${probe})
  target_link_libraries(tarsk_probe_${test} PRIVATE tarsk_${layer})
  add_test(NAME LayerTest.${test}
           COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target tarsk_probe_${test})
  # One build in the tree at a time.
  set_tests_properties(LayerTest.${test} PROPERTIES RESOURCE_LOCK tarsk_build_tree)
  if(expect STREQUAL "FAILS")
    set_tests_properties(LayerTest.${test} PROPERTIES WILL_FAIL TRUE)
  endif()
endfunction()
