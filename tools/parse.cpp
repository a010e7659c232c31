// placeholder
#include "parse.hpp"
