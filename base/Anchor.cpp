namespace { int unused_anchor = 0; }
