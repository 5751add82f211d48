/*
 * Hands out the exception's own copy of its message text.
 */
#include "base/QKRuntimeError.h"

QKRuntimeError::~QKRuntimeError() = default;

const char* QKRuntimeError::what() const noexcept
{
    return message_.c_str();
}
