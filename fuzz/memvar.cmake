# memvar_fuzz: the settings-file reader against arbitrary bytes (load, save, load, save, compare).
# memvar_fuzz_seeds writes a starting corpus. Run, for example:
#   build-fuzz/fuzz/memvar_fuzz_seeds build-fuzz/fuzz/memvar_corpus
#   build-fuzz/fuzz/memvar_fuzz -max_len=4096 -max_total_time=600 build-fuzz/fuzz/memvar_corpus
add_executable(memvar_fuzz ${CMAKE_CURRENT_LIST_DIR}/memvar_fuzz.cpp)
target_link_libraries(memvar_fuzz PRIVATE plat_memvar)
target_link_options(memvar_fuzz PRIVATE -fsanitize=fuzzer)

add_executable(memvar_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/memvar_fuzz_seeds.cpp)
target_link_libraries(memvar_fuzz_seeds PRIVATE plat_memvar)

add_test(NAME memvar_fuzz_short
  COMMAND sh -c "rm -rf memvar_short && $<TARGET_FILE:memvar_fuzz_seeds> memvar_short && $<TARGET_FILE:memvar_fuzz> -max_len=4096 -max_total_time=10 memvar_short"
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
