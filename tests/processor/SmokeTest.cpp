/*
 * Builds a processor without a host and checks its reported name.
 */
#include <gtest/gtest.h>
#include "processor/KestovarProcessor.h"
TEST (Smoke, Constructs) { KestovarProcessor p; EXPECT_EQ (p.getName(), "KESTOVAR ZOLT"); }
