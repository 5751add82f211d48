#pragma once

// Registers every class of this build with the registry (DomainFactory): the
// data model's classes (registerModelDomains) and the command bodies
// (registerBodyDomains). Runs once per process; later calls repeat the first
// answer. Thread-safe. True when every registration succeeded. Call it before
// the first object, list or mapping is created by name or type id.
bool registerAllDomains();
