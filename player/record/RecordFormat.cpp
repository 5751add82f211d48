/*
 * Builds a side index path in one left-to-right scan.
 */
#include "player/record/RecordFormat.h"

namespace vidplay::record {

std::string sideIndexPath(const std::string& path)
{
    std::string out;
    out.reserve(path.size() + 8);
    for (size_t i = 0; i < path.size();) {
        // A tail shorter than three characters compares unequal and is copied.
        if (path.compare(i, 3, "mp6") == 0) {
            out += "idx0";
            i += 3;
        } else {
            out += path[i++];
        }
    }
    return out;
}

}  // namespace vidplay::record
