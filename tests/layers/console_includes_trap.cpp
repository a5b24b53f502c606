// Must not build: the console lies below the error trap.
#include "errors/trap.hpp"
