#include "channeltool/UserNameTransform.h"

#include <cstring>

bool TransformUserName(const std::string& name, unsigned char (&out)[kUserNameOutputSize])
{
    std::memset(out, 0, sizeof out);
    if (name.size() > kUserNameMaxLength)
        return false;
    std::memcpy(out, name.data(), name.size());
    // Short names: the bytes after the name are zeros, so the terminator and
    // the padding up to eight bytes are shifted like the characters.
    size_t shifted = name.size() <= kUserNameShortLength ? kUserNameShortLength : 1;
    for (size_t i = 0; i < shifted; ++i)
        out[i] = static_cast<unsigned char>(out[i] + kUserNameShift);
    return true;
}
