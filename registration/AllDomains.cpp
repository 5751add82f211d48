#include "registration/AllDomains.h"

#include "model/ModelDomains.h"
#include "protocol/bodies_xml/BodyDomains.h"

namespace {

// One line per layer that builds registered classes.
bool registerEveryLayer()
{
    bool ok = registerModelDomains();
    ok = registerBodyDomains() && ok;
    return ok;
}

}  // namespace

bool registerAllDomains()
{
    static const bool ok = registerEveryLayer();
    return ok;
}
