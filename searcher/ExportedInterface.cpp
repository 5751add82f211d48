// The exported classes join this library as they are built; until then it
// exports nothing.
