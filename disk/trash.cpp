#include "trash.h"
