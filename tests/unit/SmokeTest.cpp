/*
 * Builds one processor and checks that it exposes exactly 208 parameters.
 */
#include "processor/PluginProcessor.h"
#include <gtest/gtest.h>

TEST (Smoke, Constructs)
{
    KorvaLabAudioProcessor p;
    EXPECT_EQ (p.getParameters().size(), 208);
}
