#pragma once

// Registers the rows whose classes the base library builds: BaseDomain itself
// (id 0) and the value classes. True when every registration succeeded.
bool registerBaseDomains();
