// The JVM fixture of the native tests, built into this executable as well: one JVM per process.
#include "tests/native/JvmTestSupport.cpp"
