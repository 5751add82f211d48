#pragma once
// The two forms of the deblocking filter's edge work. Both filter a plane in
// place: first every vertical block edge (groups of 4 rows, left to right),
// then every horizontal one (groups of 8 columns, top to bottom), each edge
// reading what the edges before it wrote. Width and height are multiples of 8.
#include <cstdint>

namespace vdec2 {

/// The decision rules of one plane: the filter's QP and which kernel set's
/// decisions apply.
struct FilterRules {
    int qp;
    bool mmx;
};

void filterEdgesScalar(uint8_t* plane, int width, int height, int pitch, const FilterRules& rules);
/// The same results, eight lines of an edge at a time in SSE2.
void filterEdgesSse2(uint8_t* plane, int width, int height, int pitch, const FilterRules& rules);

}  // namespace vdec2
