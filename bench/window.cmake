# torvisk_window_bench: the window's reaction time to a click while the 3D
# view draws a heavy frame; needs a display.
if(TARGET torvisk_app)
  add_executable(torvisk_window_bench ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp)
  target_link_libraries(torvisk_window_bench PRIVATE torvisk_app)
endif()
