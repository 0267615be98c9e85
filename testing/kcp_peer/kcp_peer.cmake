# The Go KCP echo peer, built offline against Debian's golang-github-xtaci-kcp-dev (GOPATH mode).
find_program(TARSK_GO go REQUIRED)
set(TARSK_GOPATH /usr/share/gocode CACHE PATH "The Go source folder of golang-github-xtaci-kcp-dev")
set(TARSK_KCP_PEER ${CMAKE_BINARY_DIR}/testing/kcp_echo_peer)
add_custom_command(
  OUTPUT ${TARSK_KCP_PEER}
  COMMAND env GOPATH=${TARSK_GOPATH} GO111MODULE=off GOCACHE=${CMAKE_BINARY_DIR}/gocache
          ${TARSK_GO} build -o ${TARSK_KCP_PEER} ${CMAKE_SOURCE_DIR}/testing/kcp_peer/kcp_echo_peer.go
  DEPENDS ${CMAKE_SOURCE_DIR}/testing/kcp_peer/kcp_echo_peer.go
  COMMENT "Building the Go KCP echo peer"
  VERBATIM)
add_custom_target(tarsk_kcp_echo_peer ALL DEPENDS ${TARSK_KCP_PEER})
add_dependencies(tarsk_testing tarsk_kcp_echo_peer)
