#pragma once

// Hands every command-body class (the Et family) to the registry: for each
// row its object, list object and mapping factories. Called once, from
// registerAllDomains(). True when every class was accepted.
bool registerBodyDomains();
