// The PLAY_ interface joins this library as it is built.
