# zemrun_bench: the evaluation run over a million-line back office against a sequential read of
# the journals, a Perl XBase script doing the same sums, one month, and memory. Build and run:
#   cmake --build build --target zemrun_bench && build/bench/zemrun_bench [folder] [rounds]
add_executable(zemrun_bench ${CMAKE_CURRENT_LIST_DIR}/zemrun_bench.cpp)
target_link_libraries(zemrun_bench PRIVATE vok_evaluation_run vok_demo)
target_compile_definitions(zemrun_bench PRIVATE
  ZEMART_EXPECT_SCRIPT="${PROJECT_SOURCE_DIR}/tests/evaluation/zemart_expect.pl")
