#pragma once
// The spandsp headers the kit needs, with their internal state layouts so
// that states live inside the caller's state blocks.
#include <stdbool.h>
#include <stdint.h>

// spandsp needs its base header first, then its bit operations.
#include <spandsp/telephony.h>

#include <spandsp/bit_operations.h>

#include <spandsp/bitstream.h>
#include <spandsp/g726.h>
#include <spandsp/ima_adpcm.h>
#include <spandsp/private/bitstream.h>
#include <spandsp/private/g726.h>
#include <spandsp/private/ima_adpcm.h>
