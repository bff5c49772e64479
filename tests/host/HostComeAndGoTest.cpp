// Instances and their windows come and go in one host process, as in a DAW session where tracks
// are added and removed: the bundle is loaded, its window opened and closed, the instance
// destroyed (the host lets go of the module with its last instance), again and again. Nothing a
// window posted or started may outlive it and bring the host down later.
#include "HostedEditorSupport.h"

namespace
{
void pump (int ms)
{
    pumpUntil ([] { return false; }, ms);
}

TEST (HostedComeAndGo, InstancesAndWindowsComeAndGoInOneProcess)
{
    // Windows are closed at the moments where work is still in flight: while the page boots, just
    // as it has resized the view, and once it has settled; the module goes at the end of each round.
    const auto rounds = juce::SystemStats::getEnvironmentVariable ("TARNOVELA_COME_AND_GO_ROUNDS", "21").getIntValue();
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE (round);
        const auto moment = round % 3;
        auto first = loadHostedPlugin();
        ASSERT_NE (first, nullptr);
        {
            HostedWindow open (*first);
            ASSERT_NE (open.editor, nullptr);
            if (moment == 0)
                pump (150);
            else
                ASSERT_TRUE (open.waitForBoot());
            if (moment == 1)
                pump (round % 7);  // 0 to 6 ms: the X server's notice of that resize may be in flight
            if (moment == 2)
                pump (300);
        }
        // A second instance whose window opens while the first lives on windowless, then outlives it.
        auto second = loadHostedPlugin();
        ASSERT_NE (second, nullptr);
        {
            HostedWindow open (*second);
            ASSERT_TRUE (open.waitForBoot());
            first.reset();
            pump (moment * 100);
        }
        second.reset();
        pump (moment * 150);
    }
}
}  // namespace
