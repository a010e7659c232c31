// placeholder
#include "input.hpp"
