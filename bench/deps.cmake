# Library dependencies of each benchmark program: set(BENCH_DEPS_<name> ...).
# A benchmark not named here links sdk_base.
set(BENCH_DEPS_bench_domain_xml sdk_model pugixml)
set(BENCH_DEPS_bench_framing sdk_protocol sdk_registration pugixml)
set(BENCH_DEPS_bench_session sdk_protocol sdk_registration simdevice)
set(BENCH_DEPS_bench_unicast_search sdk_searcher sdkdevice)
set(BENCH_DEPS_bench_stream_reassembly vidplay_core)
set(BENCH_DEPS_bench_player_ports vidplay_core PkgConfig::AVCODEC)
set(BENCH_DEPS_bench_devlink_echo devlink_base)
set(BENCH_DEPS_bench_netsdk netsdk netsdk_wire netsdkdevice)
set(BENCH_DEPS_bench_audio_codecs vidplay_core vidplay_audio spandsp)
# The video benchmark compares with libavcodec and libswscale (installed for
# the benchmark only).
pkg_check_modules(SWSCALE REQUIRED IMPORTED_TARGET libswscale)
set(BENCH_DEPS_bench_video_decode vidplay_video PkgConfig::AVCODEC PkgConfig::SWSCALE)
set(BENCH_DEPS_bench_devlink_collect devlink_core)
set(BENCH_DEPS_bench_devlink_config devlink_core commdev)
set(BENCH_DEPS_bench_device_list lanscout_app)
set(BENCH_DEPS_bench_mjpeg vidplay_mjpeg jpeg turbojpeg)
pkg_check_modules(LIBAVCODEC REQUIRED IMPORTED_TARGET libavcodec libavutil)
set(BENCH_DEPS_bench_codec2 vidplay_codec2 t2enc PkgConfig::LIBAVCODEC)
set(BENCH_DEPS_bench_devlink_rtt devlink_core commdev)
set(BENCH_DEPS_bench_iocp_echo devlink_base)
set(BENCH_DEPS_bench_reorder devlink_core)
set(BENCH_DEPS_bench_devlink_preview devlink_core)
set(BENCH_DEPS_bench_record_open vidplay_record mkrec sdk_base pugixml)
# The display benchmark drives the GL path the library took before through
# SDL itself, on windows it makes with Xlib.
set(BENCH_DEPS_bench_display_path vidplay_core PkgConfig::SDL2 PkgConfig::X11)
set(BENCH_DEPS_bench_host_calls vidplay_core)
