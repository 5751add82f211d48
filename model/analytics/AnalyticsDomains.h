#pragma once

// Hands every class of the video analytics area that is built so far to the
// registry (object, list object and mapping factories of each row). Called
// once, from registerModelDomains(). True when every class was accepted.
bool registerAnalyticsDomains();
