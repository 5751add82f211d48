# Library dependencies of each benchmark program: set(BENCH_DEPS_<name> ...).
# A benchmark not named here links sdk_base.
set(BENCH_DEPS_bench_domain_xml model_network)
set(BENCH_DEPS_bench_framing sdk_protocol model_domains)
set(BENCH_DEPS_bench_session sdk_protocol model_domains simdevice)
set(BENCH_DEPS_bench_unicast_search sdk_searcher sdkdevice)
