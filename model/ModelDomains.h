#pragma once

// Registers every class of the data model with the registry: BaseDomain and
// the base value classes, then each area's table (model/<area>/<Area>Domains.h).
// Runs once per process; later calls repeat the first answer. Thread-safe.
// True when every registration succeeded. The command bodies are registered
// above the protocol, by registerAllDomains() (registration/AllDomains.h).
bool registerModelDomains();
