#pragma once

#include <memory>

#include "base/SafePointer.h"

// Hands a new object to a SafePointer. When the owning-pointer registry
// refuses it (no record left), the exception passes on and the object is
// deleted here instead of being lost.
template <class Base, class T>
SafePointer<Base> holdNew(std::unique_ptr<T> object)
{
    SafePointer<Base> held(object.get());
    object.release();
    return held;
}
