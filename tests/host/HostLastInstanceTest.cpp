// The last instance in a host goes, as in a session closed track by track or at the end of a
// validator's run: the host's run loop goes with it, inside the dispatch round in which the host
// deletes it. What the plug-in had ready for that round (a timer's message, after values moved on
// another thread) must not be served on the run loop that has gone: the host would crash there.
#include "HostedEditorSupport.h"

#include <atomic>
#include <thread>

namespace
{
TEST (HostedLastInstance, GoesWhileAnotherThreadMovesItsParameters)
{
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        auto plugin = loadHostedPlugin();
        ASSERT_NE (plugin, nullptr);
        {
            HostedWindow open (*plugin);
            ASSERT_NE (open.editor, nullptr);
            pumpUntil ([] { return false; }, 100);
        }

        // As a validator's or a DAW's automation thread does: values move on a thread of its own,
        // which then asks the message thread to delete the instance. The message thread is busy
        // meanwhile, so the plug-in's timers have posted to its queue by the time the host reads
        // its own: both are ready in the round that deletes the instance.
        std::atomic<bool> deleted { false };
        std::thread automation ([&]
        {
            juce::Random random (round);
            for (int sweep = 0; sweep < 50; ++sweep)
                for (auto* parameter : plugin->getParameters())
                    parameter->setValue (random.nextFloat());

            juce::MessageManager::callAsync ([&]
            {
                plugin.reset();
                deleted = true;
            });
        });
        automation.join();
        juce::Thread::sleep (120);

        EXPECT_TRUE (pumpUntil ([&] { return deleted.load(); }));
    }
}
}  // namespace
