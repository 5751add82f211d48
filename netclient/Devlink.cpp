// The NET_ interface joins this library as it is built.
