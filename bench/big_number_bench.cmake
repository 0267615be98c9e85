# big_number_bench measures BigNumber beside GMP; libgmp is linked into this benchmark only.
if(TARGET big_number_bench)
  find_library(TARSK_GMP gmp REQUIRED)
  target_link_libraries(big_number_bench PRIVATE ${TARSK_GMP})
endif()
