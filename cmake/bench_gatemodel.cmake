# Benchmark of the FinFET gate models (prints ns per call; not a test).
add_executable(bench_gatemodel ${PROJECT_SOURCE_DIR}/bench/bench_gatemodel.cpp)
target_compile_options(bench_gatemodel PRIVATE ${CORVANE_WARNINGS})
target_link_libraries(bench_gatemodel PRIVATE corvane_core)
