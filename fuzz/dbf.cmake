# dbf_fuzz: the DBF and DBT readers (and the writes of an exclusive open) against arbitrary bytes.
# dbf_fuzz_seeds writes a starting corpus of small valid tables. Run, for example:
#   build-fuzz/fuzz/dbf_fuzz_seeds build-fuzz/fuzz/dbf_corpus
#   build-fuzz/fuzz/dbf_fuzz -max_len=8192 -max_total_time=600 build-fuzz/fuzz/dbf_corpus
add_executable(dbf_fuzz ${CMAKE_CURRENT_LIST_DIR}/dbf_fuzz.cpp)
target_link_libraries(dbf_fuzz PRIVATE plat_table)
target_link_options(dbf_fuzz PRIVATE -fsanitize=fuzzer)

add_executable(dbf_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/dbf_fuzz_seeds.cpp)
target_link_libraries(dbf_fuzz_seeds PRIVATE plat_dbf)

add_test(NAME dbf_fuzz_short
  COMMAND sh -c "rm -rf dbf_short && $<TARGET_FILE:dbf_fuzz_seeds> dbf_short && $<TARGET_FILE:dbf_fuzz> -max_len=8192 -max_total_time=10 dbf_short"
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
