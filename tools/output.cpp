// placeholder
#include "output.hpp"
