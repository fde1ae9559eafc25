# table_bench: the table engine over a million-line journal (index build, month and year scans
# in index order against a sequential read, random seeks, memory). Build and run:
#   cmake --build build --target table_bench && build/bench/table_bench [folder]
add_executable(table_bench ${CMAKE_CURRENT_LIST_DIR}/table_bench.cpp)
target_link_libraries(table_bench PRIVATE plat_table)
