# export_bench: the export file over 100,000 ZEMART records against a raw read of the table and a
# raw write of as many bytes; memory growth during the export; the automatic export through its
# dialog (offscreen). Build and run:
#   cmake --build build --target export_bench && build/bench/export_bench
add_executable(export_bench ${CMAKE_CURRENT_LIST_DIR}/export_bench.cpp)
target_link_libraries(export_bench PRIVATE vok_export_file vok_evaluation_table
  benchmark::benchmark)
# With the window layer: the whole automatic export, dialog and progress bar included.
if(VOK_GUI)
  target_link_libraries(export_bench PRIVATE vok_export)
  target_compile_definitions(export_bench PRIVATE VOK_BENCH_DIALOG)
endif()
