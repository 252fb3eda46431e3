# Benchmark of this machine's memory and cache bandwidth (triads) and the flop rate of the
# forms' row kernel and of a register-resident multiply-add.
add_executable(bench_limit ${PROJECT_SOURCE_DIR}/bench/bench_limit.cpp)
target_compile_options(bench_limit PRIVATE ${CORVANE_WARNINGS})
target_include_directories(bench_limit PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(bench_limit PRIVATE Threads::Threads)
