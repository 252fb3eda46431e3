# Benchmark of the cost of starting a parallel loop: the thread pool against
# threads started for every loop.
add_executable(bench_threads ${PROJECT_SOURCE_DIR}/bench/bench_threads.cpp)
target_compile_options(bench_threads PRIVATE ${CORVANE_WARNINGS})
target_link_libraries(bench_threads PRIVATE corvane_core)
