#pragma once

// Hands every command-body class (the Et family) to the registry: for each
// row its object, list object and mapping factories. Runs once per process
// (later calls repeat the first answer; thread-safe); called by
// registerAllDomains() and by the protocol's body parser when it is first
// made. True when every class was accepted.
bool registerBodyDomains();
