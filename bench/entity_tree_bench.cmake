# entity_tree_bench compares our serializers with libprotobuf's generated code for the same
# .proto; libprotobuf is linked into this benchmark only, never into libtarsk.
if(TARGET entity_tree_bench)
  find_package(Protobuf REQUIRED)
  set(_tarsk_etb_pb ${CMAKE_BINARY_DIR}/entity_tree_bench_proto)
  set(_tarsk_etb_proto ${CMAKE_SOURCE_DIR}/src/entity/testdata/entity_data.proto)
  add_custom_command(
    OUTPUT ${_tarsk_etb_pb}/entity_data.pb.cc ${_tarsk_etb_pb}/entity_data.pb.h
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_tarsk_etb_pb}
    COMMAND protobuf::protoc --cpp_out=${_tarsk_etb_pb} -I${CMAKE_SOURCE_DIR}/src/entity/testdata
            ${_tarsk_etb_proto}
    DEPENDS ${_tarsk_etb_proto}
    COMMENT "protoc entity_data.proto for entity_tree_bench")
  set_source_files_properties(${_tarsk_etb_pb}/entity_data.pb.cc PROPERTIES COMPILE_OPTIONS "-w")
  target_sources(entity_tree_bench PRIVATE ${_tarsk_etb_pb}/entity_data.pb.cc)
  target_include_directories(entity_tree_bench SYSTEM PRIVATE ${_tarsk_etb_pb})
  target_link_libraries(entity_tree_bench PRIVATE protobuf::libprotobuf)
endif()
