#pragma once

#include "EditorFixture.h"

#include <X11/Xlib.h>

/** The editor embedded in a plain X window that stands in for the host's window, on X11 under Xvfb.
    A host unmaps its window when the user closes the plug-in window (keeping the editor), as a
    window manager does when it minimises it. */
class HostWindowFixture : public EditorFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    void setHostMapped (bool mapped);

    /** Opens the editor inside the host's window, as a plug-in window. */
    KorvaLabAudioProcessorEditor& embedEditor();

    Display* display = nullptr;
    Window host = 0;
};
