/*
 * Makes a plain window on the default X display to act as the host's window, maps or unmaps it on
 * demand, and embeds the editor inside it. SetUp has to run before setHostMapped or embedEditor,
 * because both use its display and window.
 */
#include "HostWindowFixture.h"

void HostWindowFixture::SetUp()
{
    EditorFixture::SetUp();
    display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    host = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 700, 600, 0, 0, 0);
    setHostMapped (true);
}

void HostWindowFixture::TearDown()
{
    if (openedEditor != nullptr)
        openedEditor->removeFromDesktop();
    closeEditor();
    XDestroyWindow (display, host);
    XCloseDisplay (display);
    EditorFixture::TearDown();
}

void HostWindowFixture::setHostMapped (bool mapped)
{
    if (mapped)
        XMapWindow (display, host);
    else
        XUnmapWindow (display, host);
    // XSync flushes the request and waits until the server has handled it, so the host's window is
    // already mapped or unmapped when the editor's next tick checks.
    XSync (display, False);
}

KorvaLabAudioProcessorEditor& HostWindowFixture::embedEditor()
{
    auto& e = openEditor();
    e.addToDesktop (0, (void*) host);
    e.setVisible (true);
    return e;
}
