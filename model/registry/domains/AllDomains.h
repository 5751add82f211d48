#pragma once

// Registers the classes of every model library of this build with the
// registry (DomainFactory): the base library's classes first, then each
// library that offers <dir>/<Name>Domains.h with "bool register<Name>Domains();".
// Runs once per process; later calls repeat the first answer. Thread-safe.
// True when every registration succeeded. Call it before the first object,
// list or mapping is created by name or type id.
bool registerAllDomains();
