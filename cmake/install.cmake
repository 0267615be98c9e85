# cmake --install: libtarsk.so, the headers of src/ under include/tarsk, the CMake package
# "Tarsk" (target Tarsk::tarsk) and the tools a module's build needs (tarsk_pack, tarsk_host).
# A logic module built elsewhere:  find_package(Tarsk REQUIRED)  and
# target_link_libraries(<module> PRIVATE Tarsk::tarsk)  (see docs/logic-module.md).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TARSK_VERSION 0.1.0)
set(TARSK_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tarsk)
add_library(Tarsk::tarsk ALIAS tarsk)
# Built against the sources, installed against include/tarsk.
set_property(TARGET tarsk PROPERTY INTERFACE_INCLUDE_DIRECTORIES
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/src> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/tarsk>)
# Installed users need only what the public headers include (Boost, threads); the C libraries
# (curl, OpenSSL, zlib, SQLite, libzip, libpng, libjpeg) stay inside libtarsk.so.
get_target_property(tarsk_deps tarsk INTERFACE_LINK_LIBRARIES)
set(tarsk_interface)
foreach(dep ${tarsk_deps})
  list(APPEND tarsk_interface "$<BUILD_INTERFACE:${dep}>")
endforeach()
foreach(dep Boost::headers Boost::json Boost::system Threads::Threads)
  list(APPEND tarsk_interface "$<INSTALL_INTERFACE:${dep}>")
endforeach()
set_property(TARGET tarsk PROPERTY INTERFACE_LINK_LIBRARIES ${tarsk_interface})

install(TARGETS tarsk EXPORT TarskTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarsk)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/src/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarsk
  FILES_MATCHING PATTERN "*.h" PATTERN "*_test*.h" EXCLUDE)
foreach(tool tarsk_pack tarsk_host)
  if(TARGET ${tool})
    set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/tools/pack/make_key.sh DESTINATION ${CMAKE_INSTALL_BINDIR}
  RENAME tarsk_make_key.sh PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(EXPORT TarskTargets NAMESPACE Tarsk:: DESTINATION ${TARSK_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/TarskConfig.cmake.in
  ${CMAKE_BINARY_DIR}/TarskConfig.cmake INSTALL_DESTINATION ${TARSK_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TarskConfigVersion.cmake
  VERSION ${TARSK_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TarskConfig.cmake ${CMAKE_BINARY_DIR}/TarskConfigVersion.cmake
  DESTINATION ${TARSK_INSTALL_CMAKEDIR})
