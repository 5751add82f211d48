// libvidplay.so is the player library linked whole; the version script
// (vidplay.map) keeps the exports and nothing else in its symbol table.
