# The synthetic production (synthetic_production.h): one library for the
# benchmarks and the tests that load production-sized documents. Included
# by both; the first defines it.
if(NOT TARGET kelvanto_synthetic_production)
  find_package(PNG REQUIRED)
  kelvanto_library(kelvanto_synthetic_production
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/synthetic_production.cpp
    PUBLIC_LIBS kelvanto_plugins kelvanto_description PNG::PNG)
  target_include_directories(kelvanto_synthetic_production PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_compile_definitions(kelvanto_synthetic_production PRIVATE
    KELVANTO_BENCH_DATA_DIR="${CMAKE_BINARY_DIR}/bench-data" KELVANTO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
