# Library dependencies of each benchmark program: set(BENCH_DEPS_<name> ...).
# A benchmark not named here links sdk_base.
set(BENCH_DEPS_bench_domain_xml sdk_model pugixml)
set(BENCH_DEPS_bench_framing sdk_protocol sdk_registration pugixml)
set(BENCH_DEPS_bench_session sdk_protocol sdk_registration simdevice)
set(BENCH_DEPS_bench_unicast_search sdk_searcher sdkdevice)
set(BENCH_DEPS_bench_stream_reassembly vidplay_core)
set(BENCH_DEPS_bench_devlink_echo devlink_base)
set(BENCH_DEPS_bench_netsdk netsdk netsdk_wire netsdkdevice)
set(BENCH_DEPS_bench_audio_codecs vidplay_audio spandsp)
set(BENCH_DEPS_bench_devlink_collect devlink_core)
set(BENCH_DEPS_bench_device_list lanscout_app)
set(BENCH_DEPS_bench_mjpeg vidplay_mjpeg jpeg turbojpeg)
