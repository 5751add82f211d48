# Library dependencies of each fuzz program: set(FUZZ_DEPS_<name> ...).
set(FUZZ_DEPS_fuzz_command_parser sdk_protocol sdk_registration)
set(FUZZ_DEPS_fuzz_xml_body sdk_protocol sdk_registration)
set(FUZZ_DEPS_fuzz_old_datagram sdk_searcher)
set(FUZZ_DEPS_fuzz_base64 sdk_base)
set(FUZZ_DEPS_fuzz_play_stream vidplay_core)
set(FUZZ_DEPS_fuzz_audio_bank vidplay_audio)
set(FUZZ_DEPS_fuzz_aac_main_decoder vidplay_audio)
set(FUZZ_DEPS_fuzz_netsdk_wire netsdk_wire)
