# ntx_fuzz: the NTX reader (and insert/remove on what it accepted) against arbitrary bytes.
# ntx_fuzz_seeds writes a starting corpus of small valid indexes. Run, for example:
#   build-fuzz/fuzz/ntx_fuzz_seeds build-fuzz/fuzz/ntx_corpus
#   build-fuzz/fuzz/ntx_fuzz -max_len=16384 -max_total_time=600 build-fuzz/fuzz/ntx_corpus
add_executable(ntx_fuzz ${CMAKE_CURRENT_LIST_DIR}/ntx_fuzz.cpp)
target_link_libraries(ntx_fuzz PRIVATE plat_ntx plat_error)
target_link_options(ntx_fuzz PRIVATE -fsanitize=fuzzer)

add_executable(ntx_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/ntx_fuzz_seeds.cpp)
target_link_libraries(ntx_fuzz_seeds PRIVATE plat_ntx plat_error ntx_fixture)
target_include_directories(ntx_fuzz_seeds PRIVATE ${PROJECT_SOURCE_DIR}/tests)

add_test(NAME ntx_fuzz_short
  COMMAND sh -c "rm -rf ntx_short && $<TARGET_FILE:ntx_fuzz_seeds> ntx_short && $<TARGET_FILE:ntx_fuzz> -max_len=16384 -max_total_time=10 ntx_short"
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
