# torvisk_series_bench: times `torvisk series` with one worker and with one a core.
add_executable(torvisk_series_bench ${CMAKE_CURRENT_LIST_DIR}/series_bench.cpp)
target_compile_definitions(torvisk_series_bench PRIVATE TORVISK_BIN="$<TARGET_FILE:torvisk>")
target_link_libraries(torvisk_series_bench PRIVATE torvisk_base)
add_dependencies(torvisk_series_bench torvisk)
