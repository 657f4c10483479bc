#include "trash.h"

#include <gtest/gtest.h>
