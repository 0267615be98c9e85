# serializer_bench compares our serializers with libprotobuf's generated code for the same
# .proto; libprotobuf is linked into this benchmark only, never into libtarsk.
if(TARGET serializer_bench)
  find_package(Protobuf REQUIRED)
  set(_tarsk_bench_pb ${CMAKE_BINARY_DIR}/bench_proto)
  set(_tarsk_bench_proto ${CMAKE_SOURCE_DIR}/src/rpc/testdata/service_messages.proto)
  add_custom_command(
    OUTPUT ${_tarsk_bench_pb}/service_messages.pb.cc ${_tarsk_bench_pb}/service_messages.pb.h
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_tarsk_bench_pb}
    COMMAND protobuf::protoc --cpp_out=${_tarsk_bench_pb} -I${CMAKE_SOURCE_DIR}/src/rpc/testdata
            ${_tarsk_bench_proto}
    DEPENDS ${_tarsk_bench_proto}
    COMMENT "protoc service_messages.proto for serializer_bench")
  set_source_files_properties(${_tarsk_bench_pb}/service_messages.pb.cc PROPERTIES COMPILE_OPTIONS "-w")
  target_sources(serializer_bench PRIVATE ${_tarsk_bench_pb}/service_messages.pb.cc)
  target_include_directories(serializer_bench SYSTEM PRIVATE ${_tarsk_bench_pb})
  target_link_libraries(serializer_bench PRIVATE protobuf::libprotobuf)
endif()
