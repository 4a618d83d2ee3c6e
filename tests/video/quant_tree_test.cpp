#include "video/colour_tree.h"
#include <gtest/gtest.h>
TEST(QuantTree, Placeholder) {}
